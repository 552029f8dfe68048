// Round trips of the SMOL-V codec on SPIR-V that glslang makes from small
// shaders at run time, and the codec's refusal of damaged input.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvk/support/smolv/smolv.h"

namespace {

namespace fs = std::filesystem;

struct ShaderCase {
    const char* file;
    const char* source;
    bool debug_info;
};

const ShaderCase kShaders[] = {
    {"tri.vert",
     "#version 450\n"
     "layout(location = 0) in vec4 qvn3d_Position;\n"
     "layout(location = 3) in vec4 qvn3d_Color;\n"
     "layout(location = 0) out vec4 v_color;\n"
     "layout(std140, binding = 0) uniform M { mat4 mvp; vec4 tint[4]; };\n"
     "void main() { v_color = qvn3d_Color * tint[gl_VertexIndex & 3];\n"
     "  gl_Position = mvp * qvn3d_Position; }\n",
     false},
    {"tri.frag",
     "#version 450\n"
     "layout(location = 0) in vec4 v_color;\n"
     "layout(location = 0) out vec4 frag;\n"
     "layout(binding = 1) uniform sampler2D tex;\n"
     "void main() { vec2 uv = v_color.xy * 0.5 + 0.5;\n"
     "  frag = texture(tex, uv) * v_color + vec4(pow(uv.x, 2.2), 0.0, 0.0, 1.0); }\n",
     true},
    {"sum.comp",
     "#version 450\n"
     "layout(local_size_x = 64) in;\n"
     "layout(std430, binding = 0) buffer B { uint data[]; };\n"
     "shared uint part[64];\n"
     "void main() { uint i = gl_LocalInvocationID.x; part[i] = data[gl_GlobalInvocationID.x];\n"
     "  barrier(); for (uint s = 32u; s > 0u; s >>= 1u) { if (i < s) part[i] += part[i + s]; barrier(); }\n"
     "  if (i == 0u) data[gl_WorkGroupID.x] = part[0]; }\n",
     true},
};

std::vector<uint8_t> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool have_glslang() {
    return std::system("glslangValidator --version > /dev/null 2>&1") == 0;
}

// Compiles one shader to SPIR-V with glslang; empty on failure.
std::vector<uint8_t> compile(const ShaderCase& c) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("qvk_smolv_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    const fs::path src = dir / c.file, out = dir / (std::string(c.file) + ".spv");
    std::ofstream(src) << c.source;
    const std::string cmd = std::string("glslangValidator -V ") + (c.debug_info ? "-g " : "") + "-o " +
                            out.string() + " " + src.string() + " > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return read_all(out);
}

uint32_t word(const std::vector<uint8_t>& b, size_t i) {
    return uint32_t(b[i * 4]) | uint32_t(b[i * 4 + 1]) << 8 | uint32_t(b[i * 4 + 2]) << 16 |
           uint32_t(b[i * 4 + 3]) << 24;
}

std::vector<uint32_t> opcodes(const std::vector<uint8_t>& spirv) {
    std::vector<uint32_t> ops;
    for (size_t at = 5; at < spirv.size() / 4; at += word(spirv, at) >> 16)
        ops.push_back(word(spirv, at) & 0xFFFF);
    return ops;
}

std::vector<uint8_t> decode(const smolv::ByteArray& enc) {
    const size_t n = smolv::GetDecodedBufferSize(enc.data(), enc.size());
    std::vector<uint8_t> out(n);
    if (n == 0 || !smolv::Decode(enc.data(), enc.size(), out.data(), out.size())) return {};
    return out;
}

class SmolvTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_glslang()) GTEST_SKIP() << "glslangValidator (glslang-tools) is not installed";
    }
};

TEST_F(SmolvTest, Smolv_RoundTripIsByteExactAndSmaller) {
    for (const auto& c : kShaders) {
        SCOPED_TRACE(c.file);
        const auto spirv = compile(c);
        ASSERT_GT(spirv.size(), 20u);
        smolv::ByteArray enc;
        ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size(), enc));
        EXPECT_LT(enc.size(), spirv.size());
        EXPECT_EQ(smolv::GetDecodedBufferSize(enc.data(), enc.size()), spirv.size());
        EXPECT_EQ(decode(enc), spirv);
    }
}

TEST_F(SmolvTest, Smolv_EncodeAppendsToExistingBytes) {
    const auto spirv = compile(kShaders[0]);
    smolv::ByteArray enc = {0xAA, 0xBB};
    ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size(), enc));
    EXPECT_EQ(enc[0], 0xAA);
    EXPECT_EQ(enc[1], 0xBB);
    const smolv::ByteArray tail(enc.begin() + 2, enc.end());
    EXPECT_EQ(decode(tail), spirv);
}

TEST_F(SmolvTest, Smolv_StripDebugInfoDropsNamesAndKeepsCode) {
    const auto spirv = compile(kShaders[1]); // built with -g
    smolv::ByteArray enc;
    ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size(), enc, smolv::kEncodeFlagStripDebugInfo));
    const auto stripped = decode(enc);
    ASSERT_FALSE(stripped.empty());
    EXPECT_LT(stripped.size(), spirv.size());
    std::vector<uint32_t> kept;
    for (uint32_t op : opcodes(spirv))
        if (op != 2 && op != 3 && op != 4 && op != 5 && op != 6 && op != 7 && op != 8 && op != 317 &&
            op != 330)
            kept.push_back(op);
    EXPECT_EQ(opcodes(stripped), kept);
    // The stripped module is itself a module the codec round-trips.
    smolv::ByteArray again;
    ASSERT_TRUE(smolv::Encode(stripped.data(), stripped.size(), again));
    EXPECT_EQ(decode(again), stripped);
}

TEST_F(SmolvTest, Smolv_DecodeRefusesTruncatedOrShortBuffers) {
    const auto spirv = compile(kShaders[2]);
    smolv::ByteArray enc;
    ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size(), enc));
    for (size_t cut = 0; cut < enc.size(); ++cut) {
        const std::vector<uint8_t> part(enc.begin(), enc.begin() + cut);
        std::vector<uint8_t> out(spirv.size());
        EXPECT_FALSE(smolv::Decode(part.data(), part.size(), out.data(), out.size())) << "cut at " << cut;
    }
    std::vector<uint8_t> small(spirv.size() - 4);
    EXPECT_FALSE(smolv::Decode(enc.data(), enc.size(), small.data(), small.size()));
}

TEST(SmolvInput, Smolv_EncodeRefusesWhatIsNotSpirv) {
    const uint32_t ok_header[5] = {0x07230203u, 0x00010000u, 0, 8, 0};
    std::vector<uint32_t> mod(ok_header, ok_header + 5);
    mod.push_back((1u << 16) | 17u); // OpCapability without its operand is still one word long
    smolv::ByteArray out;
    EXPECT_TRUE(smolv::Encode(mod.data(), mod.size() * 4, out));

    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        size_t size_cut;
        uint32_t flags;
    };
    std::vector<uint32_t> bad_magic = mod;
    bad_magic[0] = 0x12345678u;
    std::vector<uint32_t> zero_count = mod;
    zero_count[5] = 17u;
    std::vector<uint32_t> past_end = mod;
    past_end[5] = (9u << 16) | 17u;
    const Case cases[] = {
        {"bad magic", bad_magic, 0, 0},
        {"word count 0", zero_count, 0, 0},
        {"instruction past the end", past_end, 0, 0},
        {"size not a multiple of 4", mod, 1, 0},
        {"unknown flag", mod, 0, 0x80},
    };
    for (const auto& c : cases) {
        smolv::ByteArray o;
        EXPECT_FALSE(smolv::Encode(c.words.data(), c.words.size() * 4 - c.size_cut, o, c.flags)) << c.what;
    }
    EXPECT_FALSE(smolv::Encode(nullptr, 20, out));
}

TEST(SmolvInput, Smolv_DecodedSizeIsZeroForForeignBytes) {
    const uint8_t junk[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(smolv::GetDecodedBufferSize(junk, sizeof junk), 0u);
    EXPECT_EQ(smolv::GetDecodedBufferSize(nullptr, 100), 0u);
    EXPECT_EQ(smolv::GetDecodedBufferSize(junk, 3), 0u);
    uint8_t out[64];
    EXPECT_FALSE(smolv::Decode(junk, sizeof junk, out, sizeof out));
}

} // namespace
