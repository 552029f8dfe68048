// The SMOL-V codec on real SPIR-V: modules glslang makes at run time from a
// few of our own shaders round-trip byte for byte, stripped modules still
// pass spirv-val, and damaged streams are refused without any access outside
// the buffers (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/reference_tools.h"
#include "qvk/support/smolv/smolv.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const char* const kVertexSource = "#version 450\n"
                                  "layout(location = 0) in vec4 qvn3d_Position;\n"
                                  "layout(location = 3) in vec4 qvn3d_Color;\n"
                                  "layout(location = 0) out vec4 v_color;\n"
                                  "layout(std140, binding = 0) uniform M { mat4 mvp; vec4 tint[4]; };\n"
                                  "void main() { v_color = qvn3d_Color * tint[gl_VertexIndex & 3];\n"
                                  "  gl_Position = mvp * qvn3d_Position; }\n";

// Two entries can share one source and differ only in options, as tri.vert and tri_debug.vert do
// with and without -g.
struct ShaderCase {
    const char* file; // the extension gives glslang the stage
    const char* source;
    const char* options; // besides -V
};

// Order matters: tests pick entries 0 and 2 by index, while the looping tests cover the whole
// table. The strip test also searches the options text for "vulkan1.3" to choose its validation
// target, so an entry that targets another environment needs a matching branch there.
const ShaderCase kShaders[] = {
    {"tri.vert", kVertexSource, ""},
    {"tri_debug.vert", kVertexSource, "-g"},
    {"tri.frag",
     "#version 450\n"
     "layout(location = 0) in vec4 v_color;\n"
     "layout(location = 0) out vec4 frag;\n"
     "layout(binding = 1) uniform sampler2D tex;\n"
     "void main() { vec2 uv = v_color.xy * 0.5 + 0.5;\n"
     "  frag = texture(tex, uv.yx) * v_color.zyxw + vec4(pow(uv.x, 2.2), 0.0, 0.0, 1.0); }\n",
     "-g"},
    {"sum.comp",
     "#version 450\n"
     "layout(local_size_x = 64) in;\n"
     "layout(std430, binding = 0) buffer B { uint data[]; };\n"
     "shared uint part[64];\n"
     "void main() { uint i = gl_LocalInvocationID.x; part[i] = data[gl_GlobalInvocationID.x];\n"
     "  barrier(); for (uint s = 32u; s > 0u; s >>= 1u) { if (i < s) part[i] += part[i + s]; barrier(); }\n"
     "  if (i == 0u) data[gl_WorkGroupID.x] = part[0]; }\n",
     "-g"},
    // SPIR-V 1.6, with subgroup opcodes that only encoding version 1 describes.
    {"scan.comp",
     "#version 450\n"
     "#extension GL_KHR_shader_subgroup_arithmetic : require\n"
     "layout(local_size_x = 64) in;\n"
     "layout(std430, binding = 0) buffer B { float data[]; };\n"
     "void main() { uint i = gl_GlobalInvocationID.x;\n"
     "  data[i] = subgroupAdd(data[i]) + subgroupExclusiveMul(data[i]); }\n",
     "--target-env vulkan1.3"},
};

// Stream-buffer iterators copy raw bytes without skipping whitespace. A file that cannot be opened
// gives an empty vector, not an exception.
Bytes read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of our own, as ctest runs test processes side by side.
class ScratchDir {
public:
    // The random suffix keeps parallel processes apart; create_directories accepts a folder that
    // already exists.
    ScratchDir()
        : path_(fs::temp_directory_path() / ("qvk_smolv_" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        // The error_code overload reports a failed removal through ec instead of throwing, because
        // an exception leaving a destructor would end the whole test process.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// SPIR-V from glslang; empty on failure.
Bytes compile(const ShaderCase& c, const ScratchDir& dir) {
    const fs::path src = dir.path() / c.file, out = dir.path() / (std::string(c.file) + ".spv");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before glslang opens it.
    std::ofstream(src) << c.source;
    const ::testing::AssertionResult compiled =
        qvk::test::glslang_compile(src, out, std::string("-V ") + c.options);
    // Records the failure with the tool's own message but carries on, so the caller receives an
    // empty vector and has to check for it.
    EXPECT_TRUE(compiled);
    return compiled ? read_all(out) : Bytes{};
}

::testing::AssertionResult spirv_validates(const Bytes& spirv, const ScratchDir& dir,
                                           const char* target_env) {
    // Each call overwrites the same file, so one ScratchDir must not validate two modules at once.
    const fs::path file = dir.path() / "check.spv";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(spirv.data()), spirv.size());
    return qvk::test::spirv_validate(file, target_env);
}

// Assembles word i from little-endian bytes, whatever the host order: 11 00 02 00 gives
// 0x00020011. The casts come before the shifts so that a high byte shifted by 24 stays unsigned.
// The caller guarantees that i * 4 + 3 is inside the buffer.
uint32_t word(const Bytes& b, size_t i) {
    return uint32_t(b[i * 4]) | uint32_t(b[i * 4 + 1]) << 8 | uint32_t(b[i * 4 + 2]) << 16 |
           uint32_t(b[i * 4 + 3]) << 24;
}

std::vector<uint32_t> opcodes(const Bytes& spirv) {
    std::vector<uint32_t> ops;
    // Instructions start after the five-word SPIR-V header. The high half of an instruction's
    // first word is its length in words, the low half its opcode: 0x00020011 is opcode 17 and
    // moves on by 2. This needs a well-formed module, since a length of 0 would never advance.
    for (size_t at = 5; at < spirv.size() / 4; at += word(spirv, at) >> 16)
        ops.push_back(word(spirv, at) & 0xFFFF);
    return ops;
}

// Has to name the same opcodes that Encode drops under kEncodeFlagStripDebugInfo, because the
// strip test compares the remaining opcodes one by one and in order.
bool is_debug_op(uint32_t op) {
    return (op >= 2 && op <= 8) || op == 317 || op == 330;
}

Bytes decode(const Bytes& enc) {
    // The output size comes from the stream's own header. A size of 0 and a refused decode both
    // come back as an empty vector, so callers compare with a non-empty module or check for empty.
    const size_t n = smolv::GetDecodedBufferSize(enc.data(), enc.size());
    Bytes out(n);
    if (n == 0 || !smolv::Decode(enc.data(), enc.size(), out.data(), out.size())) return {};
    return out;
}

// GoogleTest builds a new fixture for each test, so each one gets its own scratch folder, removed
// when the test ends.
class SmolvTest : public ::testing::Test {
protected:
    Bytes compiled(size_t index) {
        Bytes spirv = compile(kShaders[index], dir_);
        // 20 bytes is the bare five-word header, so a usable module must be longer. EXPECT is used
        // because ASSERT cannot return from a function with a result.
        EXPECT_GT(spirv.size(), 20u) << kShaders[index].file;
        return spirv;
    }
    ScratchDir dir_;
};

TEST_F(SmolvTest, RoundTripIsByteExactAndSmaller) {
    for (size_t i = 0; i < std::size(kShaders); ++i) {
        SCOPED_TRACE(kShaders[i].file);
        const Bytes spirv = compiled(i);
        smolv::ByteArray enc;
        ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size(), enc));
        EXPECT_LT(enc.size(), spirv.size());
        // Stops here on a short stream, since the next check indexes enc directly. In
        // little-endian order byte 7 is the top byte of the second word.
        ASSERT_GE(enc.size(), 24u);
        EXPECT_EQ(enc[7], 1) << "encoding version in the top byte of the version word";
        EXPECT_EQ(smolv::GetDecodedBufferSize(enc.data(), enc.size()), spirv.size());
        EXPECT_EQ(decode(enc), spirv);
    }
}

TEST_F(SmolvTest, StrippedModulesStillValidateAndAreSmaller) {
    for (size_t i = 0; i < std::size(kShaders); ++i) {
        SCOPED_TRACE(kShaders[i].file);
        const Bytes spirv = compiled(i);
        smolv::ByteArray enc;
        ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size(), enc, smolv::kEncodeFlagStripDebugInfo));
        const Bytes stripped = decode(enc);
        ASSERT_FALSE(stripped.empty());

        std::vector<uint32_t> kept;
        for (uint32_t op : opcodes(spirv))
            if (!is_debug_op(op)) kept.push_back(op);
        EXPECT_EQ(opcodes(stripped), kept);
        EXPECT_LT(stripped.size(), spirv.size()); // glslang always writes OpSource and names
        // A module built for Vulkan 1.3 carries a SPIR-V version that validation for 1.0 would
        // reject.
        const char* env = std::string(kShaders[i].options).find("vulkan1.3") != std::string::npos
                              ? "vulkan1.3"
                              : "vulkan1.0";
        EXPECT_TRUE(spirv_validates(stripped, dir_, env));
    }
}

TEST_F(SmolvTest, EncodeAppendsToExistingBytes) {
    const Bytes spirv = compiled(0);
    smolv::ByteArray enc = {0xAA, 0xBB};
    ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size(), enc));
    EXPECT_EQ(enc[0], 0xAA);
    EXPECT_EQ(enc[1], 0xBB);
    // The stream starts after the two existing bytes, so it is copied out from offset 2 before
    // decoding.
    EXPECT_EQ(decode(Bytes(enc.begin() + 2, enc.end())), spirv);
}

TEST_F(SmolvTest, DecodeRefusesEveryTruncation) {
    for (size_t i = 0; i < std::size(kShaders); ++i) {
        const Bytes spirv = compiled(i);
        smolv::ByteArray enc;
        ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size(), enc));
        // Runs from the empty stream to one byte short of the whole. The output buffer has the
        // full size, so a refusal cannot be blamed on it.
        for (size_t cut = 0; cut < enc.size(); ++cut) {
            // Exactly sized copies, so AddressSanitizer sees any read past the end.
            const Bytes part(enc.begin(), enc.begin() + cut);
            Bytes out(spirv.size());
            EXPECT_FALSE(smolv::Decode(part.data(), part.size(), out.data(), out.size()))
                << kShaders[i].file << " cut at " << cut;
        }
    }
}

// Flipped bytes may still make a stream that decodes; then it has to fill
// exactly the size its header gives. Mostly they must just be refused safely.
TEST_F(SmolvTest, DecodeSurvivesRandomDamage) {
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 rng(20161231u);
    for (size_t i = 0; i < std::size(kShaders); ++i) {
        const Bytes spirv = compiled(i);
        smolv::ByteArray enc;
        ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size(), enc));
        std::uniform_int_distribution<size_t> pos(0, enc.size() - 1);
        for (int round = 0; round < 400; ++round) {
            Bytes bad(enc.begin(), enc.end());
            // Rounds cycle through one, two and three flips. Two flips may hit the same bit and
            // cancel out, so a round can also test an undamaged stream.
            for (int flips = 1 + round % 3; flips > 0; --flips)
                bad[pos(rng)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            const size_t n = smolv::GetDecodedBufferSize(bad.data(), bad.size());
            // Damage can reach the size field, so claims above 1 MiB are skipped rather than
            // allocated.
            if (n == 0 || n > (1u << 20)) continue;
            // Allocated at exactly n bytes so that AddressSanitizer sees a write past the claimed
            // size. Both results are dropped, as accepting and refusing are equally valid here.
            std::unique_ptr<uint8_t[]> out(new uint8_t[n]);
            (void)smolv::Decode(bad.data(), bad.size(), out.get(), n);
            (void)smolv::Decode(bad.data(), bad.size(), out.get(), n,
                                smolv::kDecodeFlagUse20160831AsZeroVersion);
        }
    }
}

TEST_F(SmolvTest, DecodeRefusesWrongSizesAndShortBuffers) {
    const Bytes spirv = compiled(2);
    smolv::ByteArray enc;
    ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size(), enc));
    // The 8 spare bytes leave room for the claim that is 4 too large, so that case is not refused
    // merely for a short buffer.
    Bytes out(spirv.size() + 8);
    EXPECT_FALSE(smolv::Decode(enc.data(), enc.size(), out.data(), spirv.size() - 4)) << "short buffer";
    EXPECT_TRUE(smolv::Decode(enc.data(), enc.size(), out.data(), out.size())) << "a larger buffer is fine";
    for (const int delta : {-4, +4}) {
        Bytes bad(enc.begin(), enc.end());
        const uint32_t size = static_cast<uint32_t>(static_cast<int>(spirv.size()) + delta);
        // Rewrites only the decoded size, held little-endian in bytes 20 to 23. For a 1000-byte
        // module and a delta of +4, 1004 is stored as EC 03 00 00, and the instructions then no
        // longer fill the claimed size.
        for (int k = 0; k < 4; ++k)
            bad[20 + k] = static_cast<uint8_t>(size >> (8 * k));
        EXPECT_FALSE(smolv::Decode(bad.data(), bad.size(), out.data(), out.size()))
            << "size off by " << delta;
    }
}

} // namespace
