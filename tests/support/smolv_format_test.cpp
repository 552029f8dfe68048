// Known answers of the SMOL-V codec: small SPIR-V modules built here, each
// next to the bytes the SMOL-V format gives for it, worked out by hand from
// the format's rules (the derivation is in the comments). Our encoder must
// write exactly these bytes and our decoder must read them back, which is what
// makes our streams readable by other SMOL-V decoders and theirs by ours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "qvk/support/smolv/smolv.h"

namespace {

using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

Words inst(uint32_t op, const Words& operands) {
    Words w{static_cast<uint32_t>(operands.size() + 1) << 16 | op};
    w.insert(w.end(), operands.begin(), operands.end());
    return w;
}

// A SPIR-V literal string: bytes in order, nul-terminated, padded to words.
Words str_words(const std::string& s) {
    Words w((s.size() + 4) / 4, 0u);
    std::memcpy(w.data(), s.data(), s.size());
    return w;
}

Words cat(std::initializer_list<Words> parts) {
    Words out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes to_bytes(const Words& w) {
    Bytes b(w.size() * 4);
    for (size_t i = 0; i < w.size(); ++i)
        for (int k = 0; k < 4; ++k)
            b[i * 4 + k] = static_cast<uint8_t>(w[i] >> (8 * k));
    return b;
}

Bytes cat_bytes(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes varint(uint32_t v) {
    Bytes b;
    for (; v > 0x7F; v >>= 7)
        b.push_back(static_cast<uint8_t>(v | 0x80));
    b.push_back(static_cast<uint8_t>(v));
    return b;
}

Bytes encode(const Words& module, uint32_t flags = 0) {
    const Bytes in = to_bytes(module);
    smolv::ByteArray out;
    if (!smolv::Encode(in.data(), in.size(), out, flags)) return {};
    return out;
}

Bytes decode(const Bytes& stream, uint32_t flags = 0) {
    const size_t n = smolv::GetDecodedBufferSize(stream.data(), stream.size());
    Bytes out(n);
    if (n == 0 || !smolv::Decode(stream.data(), stream.size(), out.data(), out.size(), flags)) return {};
    return out;
}

// One instruction (or one packed run) and its bytes in the stream.
struct Row {
    Words spirv;
    Bytes smolv;
};

// SPIR-V 1.0, generator 0x00080001, bound 12, schema 0.
const Words kSpirvHeader = {0x07230203u, 0x00010000u, 0x00080001u, 12u, 0u};

// Words 1-4 of the stream header: "SMOL", then the version word 0x01010000
// (SPIR-V 1.0 below, encoding version 1 in the top byte), generator, bound, schema.
const Bytes kSmolHeader = {0x4C, 0x4F, 0x4D, 0x53, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00,
                           0x08, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The first varint of each instruction packs L = length - implied words and
// the remapped opcode O as (L>>4)<<20 | (O>>4)<<8 | (L&15)<<4 | (O&15).
const Row kOpName = {inst(5, {1, 0x66}), // OpName %1 "f"
                                         // O=5, L=3-1=2 -> 0x25; Name keeps raw words.
                     {0x25, 0x01, 0x00, 0x00, 0x00, 0x66, 0x00, 0x00, 0x00}};

std::vector<Row> known_rows() {
    return {
        {inst(17, {1}), // OpCapability Shader
                        // O=17, L=1 -> 0x111 -> varint 91 02; rest as varints.
         {0x91, 0x02, 0x01}},
        {inst(11, cat({{11}, str_words("GLSL.std.450")})), // %11 = OpExtInstImport "GLSL.std.450"
                                                           // 11 trades places with FAdd: O=129, L=5 -> 0x851
                                                           // -> D1 10; result zig(11-0)=22; raw words.
         {0xD1, 0x10, 0x16, 'G', 'L', 'S', 'L', '.', 's', 't', 'd', '.', '4', '5', '0', 0, 0, 0, 0}},
        {inst(14, {0, 1}), // OpMemoryModel Logical GLSL450
                           // 14 trades places with TypePointer: O=32, L=2 -> 0x220 -> A0 04.
         {0xA0, 0x04, 0x00, 0x01}},
        kOpName,
        {inst(71, {7, 30, 0}), // OpDecorate %7 Location 0
                               // O=0, L=4-3=1 -> 0x10; target zig(7-0)=14.
         {0x10, 0x0E, 0x1E, 0x00}},
        {inst(71, {6, 34, 0}), // OpDecorate %6 DescriptorSet 0
                               // target zig(6-7)=1.
         {0x10, 0x01, 0x22, 0x00}},
        {cat({inst(72, {4, 0, 35, 0}), inst(72, {4, 1, 35, 16}), inst(72, {4, 1, 5}),
              inst(72, {4, 2, 35, 32}), inst(72, {4, 2, 7, 16})}), // OpMemberDecorate %4: Offset 0, Offset
                                                                   // 16, ColMajor, Offset 32, MatrixStride 16
         // One header for the run: O=7, L=5-1=4 -> 0x47; target zig(4-6)=3; 5 members, each:
         // index - previous index, decoration, [operand count when the decoration does not fix it],
         // operands (Offset as the difference to the previous Offset).
         {0x47, 0x03, 0x05, 0x00, 0x23, 0x00, 0x01, 0x23, 0x10, 0x00, 0x05, 0x01, 0x23, 0x10, 0x00, 0x07,
          0x01, 0x10}},
        {inst(22, {1, 32}), // %1 = OpTypeFloat 32
                            // O=22, L=2 -> 0x126 -> A6 02; result zig(1-11)=19.
         {0xA6, 0x02, 0x13, 0x20}},
        {inst(23, {2, 1, 4}), // %2 = OpTypeVector %1 4
         {0xB7, 0x02, 0x02, 0x01, 0x04}},
        {inst(23, {3, 1, 2}), // %3 = OpTypeVector %1 2
         {0xB7, 0x02, 0x02, 0x01, 0x02}},
        {inst(30, {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                   2}), // %4 = OpTypeStruct with 16 x %2
                        // O=30, L=17 -> 0x10011E -> varint 9E 82 40; result zig(4-3)=2.
         {0x9E, 0x82, 0x40, 0x02, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {inst(43, {1, 5, 0x3F800000u}), // %5 = OpConstant %1 1.0
                                        // O=43, L=3 -> 0x23B -> BB 04; type 1; result zig(5-4)=2; the value
                                        // as a raw word.
         {0xBB, 0x04, 0x01, 0x02, 0x00, 0x00, 0x80, 0x3F}},
        {inst(61, {2, 8, 7}), // %8 = OpLoad %2 %7
                              // Load trades places with Undef: O=1, L=4-4=0 -> 01; result zig(8-5)=6; pointer
                              // zig(8-7)=2.
         {0x01, 0x02, 0x06, 0x02}},
        {inst(79, {3, 9, 8, 8, 1, 0}), // %9 = OpVectorShuffle %3 %8 %8 1 0
                                       // Compact shuffle under O=13, L=7-5=2 -> 0x2D; vectors zig(9-8)=2
                                       // each; swizzle 1<<6|0<<4.
         {0x2D, 0x03, 0x02, 0x02, 0x02, 0x40}},
        {inst(62,
              {6,
               9}), // OpStore %6 %9
                    // Store trades places with SourceContinued: O=2, L=2 -> 0x22; ids zig(9-6)=6, zig(9-9)=0.
         {0x22, 0x06, 0x00}},
        {inst(79, {2, 10, 8, 8, 0, 5, 2,
                   7}), // %10 = OpVectorShuffle %2 %8 %8 0 5 2 7 (5 needs more than 2 bits)
                        // Plain shuffle: O=4, L=9-5=4 -> 0x44; vectors zig(10-8)=4; components as varints.
         {0x44, 0x02, 0x02, 0x04, 0x04, 0x00, 0x05, 0x02, 0x07}},
    };
}

Words module_of(const std::vector<Row>& rows) {
    Words m = kSpirvHeader;
    for (const auto& r : rows)
        m.insert(m.end(), r.spirv.begin(), r.spirv.end());
    return m;
}

Bytes stream_of(const std::vector<Row>& rows, std::initializer_list<uint8_t> size_word) {
    Bytes s = kSmolHeader;
    s.insert(s.end(), size_word);
    for (const auto& r : rows)
        s.insert(s.end(), r.smolv.begin(), r.smolv.end());
    return s;
}

TEST(SmolvFormat, Smolv_EncodeWritesTheFormatsBytesAndDecodeReadsThem) {
    const auto rows = known_rows();
    const Words module = module_of(rows);
    ASSERT_EQ(module.size() * 4, 428u);
    const Bytes expected = stream_of(rows, {0xAC, 0x01, 0x00, 0x00}); // decoded size 428

    EXPECT_EQ(encode(module), expected);
    EXPECT_EQ(smolv::GetDecodedBufferSize(expected.data(), expected.size()), 428u);
    EXPECT_EQ(decode(expected), to_bytes(module));
}

TEST(SmolvFormat, Smolv_StripDebugInfoDropsNamesAndShrinksTheDecodedSize) {
    auto rows = known_rows();
    const Words module = module_of(rows);
    std::erase_if(rows, [](const Row& r) { return r.spirv == kOpName.spirv; });
    const Bytes expected = stream_of(rows, {0xA0, 0x01, 0x00, 0x00}); // 428 - 12 bytes of OpName

    EXPECT_EQ(encode(module, smolv::kEncodeFlagStripDebugInfo), expected);
    EXPECT_EQ(decode(expected), to_bytes(module_of(rows)));
}

// Opcodes from OpExecutionModeId (331) on are described from encoding
// version 1: there OpDecorateId has varint operands and OpGroupNonUniformFAdd
// a type, a result and a relative scope id; a version 0 stream holds both as
// raw words.
TEST(SmolvFormat, Smolv_OpcodesNewInVersion1AreRawWordsInVersion0Streams) {
    const Words module = cat({{0x07230203u, 0x00010000u, 0u, 10u, 0u},
                              inst(332, {7, 5634, 5}),      // OpDecorateId %7 CounterBuffer %5
                              inst(350, {1, 9, 3, 0, 8})}); // %9 = OpGroupNonUniformFAdd %1 %3 Reduce %8
    const Bytes header = {0x4C, 0x4F, 0x4D, 0x53, 0x00, 0x00, 0x01, 0x01, 0,    0, 0, 0,
                          10,   0,    0,    0,    0,    0,    0,    0,    0x3C, 0, 0, 0}; // 60 bytes
    // OpDecorateId: O=332, L=3 -> 0x143C -> BC 28. OpGroupNonUniformFAdd: O=350, L=5 -> 0x155E -> DE 2A.
    const Bytes v1 = cat_bytes(header, {0xBC, 0x28, 7, 0x82, 0x2C, 5,                //
                                        0xDE, 0x2A, 1, 0x12, 0x0C, 0, 8});           // zig(9-0), zig(9-3)
    Bytes v0 = cat_bytes(header, {0xBC, 0x28, 7, 0, 0, 0, 2, 0x16, 0, 0, 5, 0, 0, 0, //
                                  0xDE, 0x2A, 1, 0, 0, 0, 9, 0,    0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0});
    v0[7] = 0x00;
    EXPECT_EQ(encode(module), v1);
    EXPECT_EQ(decode(v1), to_bytes(module));
    EXPECT_EQ(decode(v0), to_bytes(module));
}

// The unversioned 2016 form: decoration targets and most relative ids without
// zig-zag, no packed member decoration runs. Only the flag selects it.
TEST(SmolvFormat, Smolv_DecodesThe2016FormOnlyWhenAsked) {
    const Words module = cat({{0x07230203u, 0x00010000u, 0u, 10u, 0u},
                              inst(71, {7, 30, 0}),    // OpDecorate %7 Location 0
                              inst(72, {8, 0, 35, 0}), // OpMemberDecorate %8 0 Offset 0
                              inst(22, {9, 32}),       // %9 = OpTypeFloat 32
                              inst(62, {6, 9}),        // OpStore %6 %9
                              inst(249, {5})});        // OpBranch %5
    const Bytes stream = {0x4C, 0x4F, 0x4D, 0x53, 0x00, 0x00, 0x01, 0x00, 0,    0, 0, 0,
                          10,   0,    0,    0,    0,    0,    0,    0,    0x58, 0, 0, 0, // 88 bytes
                          0x10, 0x07, 0x1E, 0x00,       // target 7 as a plain difference
                          0x47, 0x01, 0x00, 0x23, 0x00, // target 8-7, then the words as varints
                          0xA6, 0x02, 0x12, 0x20,       // result ids were zig-zagged already
                          0x22, 0x03, 0x00,             // 9-6 and 9-9, plain
                          0x99, 0x1E, 0x08};            // O=249, L=1 -> 0xF19; branches kept zig(9-5)
    EXPECT_EQ(decode(stream, smolv::kDecodeFlagUse20160831AsZeroVersion), to_bytes(module));
    EXPECT_NE(decode(stream), to_bytes(module));
}

TEST(SmolvFormat, Smolv_DecodedBufferSizeChecksTheHeader) {
    const Bytes good = stream_of({}, {0x14, 0, 0, 0}); // a header-only module, 20 bytes
    ASSERT_EQ(smolv::GetDecodedBufferSize(good.data(), good.size()), 20u);
    EXPECT_EQ(decode(good), to_bytes(kSpirvHeader));

    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        size_t expected;
    };
    const Case cases[] = {
        {"wrong magic", 0, 0x4D, 0},
        {"encoding version 2", 7, 0x02, 0},
        {"encoding version 0", 7, 0x00, 20},
        {"SPIR-V 1.6", 5, 0x06, 20},
        {"SPIR-V 1.7", 5, 0x07, 0},
        {"SPIR-V 0.0", 6, 0x00, 0},
        {"size not whole words", 20, 0x15, 0},
        {"size below a SPIR-V header", 20, 0x10, 0},
        {"size 0", 20, 0x00, 0},
    };
    for (const auto& c : cases) {
        Bytes b = good;
        b[c.at] = c.value;
        EXPECT_EQ(smolv::GetDecodedBufferSize(b.data(), b.size()), c.expected) << c.what;
    }
    EXPECT_EQ(smolv::GetDecodedBufferSize(good.data(), 23), 0u);
    EXPECT_EQ(smolv::GetDecodedBufferSize(nullptr, 24), 0u);
}

TEST(SmolvFormat, Smolv_EncodeRefusesWhatIsNotSpirvItCanHold) {
    const Words header = {0x07230203u, 0x00010000u, 0u, 16u, 0u};
    struct Case {
        const char* what;
        Words module;
    };
    const Case cases[] = {
        {"wrong magic", cat({{0x03022307u, 0x00010000u, 0u, 16u, 0u}, inst(17, {1})})},
        {"SPIR-V 1.7", cat({{0x07230203u, 0x00010700u, 0u, 16u, 0u}, inst(17, {1})})},
        {"SPIR-V 2.0", cat({{0x07230203u, 0x00020000u, 0u, 16u, 0u}, inst(17, {1})})},
        {"word count 0", cat({header, {17u, 1u}})},
        {"instruction past the end", cat({header, {(3u << 16) | 17u, 1u}})},
        {"OpDecorate without its decoration", cat({header, inst(71, {7})})},
        {"OpLoad without its pointer", cat({header, inst(61, {2, 8})})},
        {"OpTypeFloat without its result", cat({header, inst(22, {})})},
        {"OpMemberDecorate without its decoration", cat({header, inst(72, {4, 0})})},
        {"Offset without its value", cat({header, inst(72, {4, 0, 35})})},
        {"ColMajor with an operand", cat({header, inst(72, {4, 0, 5, 1})})},
        {"opcode 13, which would decode as a VectorShuffle", cat({header, inst(13, {3, 9, 8, 8, 0})})},
    };
    for (const auto& c : cases) {
        const Bytes in = to_bytes(c.module);
        smolv::ByteArray out = {0xEE};
        EXPECT_FALSE(smolv::Encode(in.data(), in.size(), out)) << c.what;
        EXPECT_EQ(out, smolv::ByteArray{0xEE}) << c.what << ": output changed on failure";
    }
    const Bytes ok = to_bytes(cat({header, inst(17, {1})}));
    smolv::ByteArray out;
    EXPECT_FALSE(smolv::Encode(ok.data(), ok.size() - 1, out)) << "size not whole words";
    EXPECT_FALSE(smolv::Encode(nullptr, 20, out));
    EXPECT_TRUE(smolv::Encode(ok.data(), ok.size(), out));
    smolv::ByteArray with_unknown_flag;
    EXPECT_TRUE(smolv::Encode(ok.data(), ok.size(), with_unknown_flag, 0x80));
    EXPECT_EQ(with_unknown_flag, out) << "an unknown flag bit changes nothing";
}

// Damage a decoder has to notice in the known stream, each with the byte
// offset and value that makes it.
TEST(SmolvFormat, Smolv_DecodeRefusesInconsistentStreams) {
    const auto rows = known_rows();
    const Bytes good = stream_of(rows, {0xAC, 0x01, 0x00, 0x00});
    const size_t run = 24 + 3 + 19 + 4 + 9 + 4 + 4; // offset of the member decoration run
    ASSERT_EQ(good[run], 0x47);
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    const Case cases[] = {
        {"decoded size 4 short", 20, 0xA8},
        {"decoded size 4 long", 20, 0xB0},
        {"member run of 0", run + 2, 0x00},
        {"member run longer than the stream's members", run + 2, 0x06},
        {"first member's length differs from its header", run, 0x57},
        {"first member's decoration changed", run + 4, 0x07},
    };
    for (const auto& c : cases) {
        Bytes b = good;
        b[c.at] = c.value;
        Bytes out(smolv::GetDecodedBufferSize(b.data(), b.size()));
        EXPECT_FALSE(!out.empty() && smolv::Decode(b.data(), b.size(), out.data(), out.size())) << c.what;
    }
    Bytes out(428);
    EXPECT_FALSE(smolv::Decode(good.data(), good.size(), out.data(), 424)) << "short buffer";
    EXPECT_FALSE(smolv::Decode(good.data(), good.size(), nullptr, 428)) << "no buffer";
    // A varint that runs past 32 bits.
    Bytes wide = stream_of({}, {0x18, 0, 0, 0});
    wide.insert(wide.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    Bytes wide_out(24);
    EXPECT_FALSE(smolv::Decode(wide.data(), wide.size(), wide_out.data(), wide_out.size())) << "wide varint";
}

// Streams that would decode into instructions whose word count disagrees
// with their words, or that need a varint wider than 32 bits.
TEST(SmolvFormat, Smolv_DecodeRefusesStreamsThatMakeMalformedInstructions) {
    auto stream = [](uint32_t decoded_words, const Bytes& body) {
        const uint32_t size = decoded_words * 4;
        return cat_bytes(stream_of({}, {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                        static_cast<uint8_t>(size >> 16), 0}),
                         body);
    };
    const Bytes capability = stream(7, {0x91, 0x02, 0x01}); // OpCapability Shader
    ASSERT_EQ(decode(capability), to_bytes(cat({kSpirvHeader, inst(17, {1})})));

    // OpCapability with L=0xFFFF: 0x10000 words, one more than a word count holds.
    Bytes long_body = varint(0xFFFu << 20 | 1u << 8 | 0xFu << 4 | 1u);
    long_body.resize(long_body.size() + 0xFFFF, 0x00);
    struct Case {
        const char* what;
        Bytes stream;
    };
    const Case cases[] = {
        {"member run of 0", stream(7, {0x17, 0x08, 0x00})},
        {"OpTypeFloat with no room for its result", stream(7, {0x86, 0x02, 0x02})},
        {"OpUndef with no room for its type", stream(8, {0x8D, 0x06, 0x01, 0x02})},
        {"varint with bits past 32", stream(7, {0x91, 0x82, 0x80, 0x80, 0x70, 0x01})},
        {"varint of six bytes", stream(7, {0x91, 0x82, 0x80, 0x80, 0x80, 0x00, 0x01})},
        {"word count past 16 bits", stream(5 + 0x10000, long_body)},
    };
    for (const auto& c : cases) {
        Bytes out(smolv::GetDecodedBufferSize(c.stream.data(), c.stream.size()));
        ASSERT_FALSE(out.empty()) << c.what;
        EXPECT_FALSE(smolv::Decode(c.stream.data(), c.stream.size(), out.data(), out.size())) << c.what;
    }
}

} // namespace
