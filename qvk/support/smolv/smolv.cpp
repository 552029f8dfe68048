// Layout of an encoded module:
//   6 little-endian 32-bit words: the magic 'SMOL', the SPIR-V version word,
//   the generator, the id bound, the schema word and the decoded size in bytes;
//   then for each instruction: varint(opcode), varint(word count - 1), and each
//   operand word as a varint, except result ids, which are written as the
//   zig-zag difference to the previous instruction's result id (they mostly
//   grow by one, so the difference fits one byte).
#include "qvk/support/smolv/smolv.h"

#include <cstring>

namespace smolv {

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203u;
constexpr uint32_t kSmolMagic = 0x534D4F4Cu;
constexpr size_t kSpirvHeaderWords = 5;
constexpr size_t kHeaderBytes = 6 * 4;

// SPIR-V opcodes that carry debug information only.
bool is_debug_op(uint32_t op) {
    switch (op) {
    case 2:   // OpSourceContinued
    case 3:   // OpSource
    case 4:   // OpSourceExtension
    case 5:   // OpName
    case 6:   // OpMemberName
    case 7:   // OpString
    case 8:   // OpLine
    case 317: // OpNoLine
    case 330: // OpModuleProcessed
        return true;
    default:
        return false;
    }
}

// Operand index of the result id for the common opcodes that have a result
// type (result id second) or only a result (result id first); -1 otherwise.
// Only compression depends on this table: any opcode round-trips.
int result_id_operand(uint32_t op) {
    switch (op) {
    // result id only
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 30:
    case 31:
    case 32:
    case 33:  // types
    case 248: // OpLabel
    case 11:  // OpExtInstImport
        return 0;
    // result type, result id
    case 12: // OpExtInst
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46: // constants
    case 54: // OpFunction
    case 55: // OpFunctionParameter
    case 57: // OpFunctionCall
    case 59: // OpVariable
    case 61: // OpLoad
    case 65: // OpAccessChain
    case 79: // OpVectorShuffle
    case 80: // OpCompositeConstruct
    case 81: // OpCompositeExtract
    case 87:
    case 88: // OpSampledImage, OpImageSampleImplicitLod
        return 1;
    default:
        if (op >= 109 && op <= 205) return 1; // conversions, arithmetic, logic, comparisons
        return -1;
    }
}

void put_u32(ByteArray& out, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_varint(ByteArray& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

bool get_varint(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
    v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        if (shift == 28 && (b & 0x70)) return false; // more than 32 bits
        v |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

uint32_t zigzag(int32_t d) {
    return (static_cast<uint32_t>(d) << 1) ^ static_cast<uint32_t>(d >> 31);
}
int32_t unzigzag(uint32_t v) {
    return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1)));
}

uint32_t read_word(const uint8_t* bytes, size_t index) {
    return get_u32(bytes + index * 4);
}

} // namespace

bool Encode(const void* spirv_data, size_t spirv_size, ByteArray& out_smolv, uint32_t flags) {
    if (!spirv_data || flags & ~uint32_t(kEncodeFlagStripDebugInfo)) return false;
    if (spirv_size % 4 != 0 || spirv_size < kSpirvHeaderWords * 4) return false;
    const auto* bytes = static_cast<const uint8_t*>(spirv_data);
    const size_t words = spirv_size / 4;
    if (read_word(bytes, 0) != kSpirvMagic) return false;
    if (spirv_size > UINT32_MAX) return false;

    ByteArray body;
    body.reserve(spirv_size);
    size_t decoded_words = kSpirvHeaderWords;
    uint32_t prev_result = 0;
    for (size_t at = kSpirvHeaderWords; at < words;) {
        const uint32_t first = read_word(bytes, at);
        const uint32_t count = first >> 16, op = first & 0xFFFF;
        if (count == 0 || count > words - at) return false;
        const bool strip = (flags & kEncodeFlagStripDebugInfo) && is_debug_op(op);
        if (!strip) {
            put_varint(body, op);
            put_varint(body, count - 1);
            const int rid = result_id_operand(op);
            for (uint32_t k = 1; k < count; ++k) {
                const uint32_t w = read_word(bytes, at + k);
                if (static_cast<int>(k - 1) == rid) {
                    put_varint(body, zigzag(static_cast<int32_t>(w - prev_result)));
                    prev_result = w;
                } else {
                    put_varint(body, w);
                }
            }
            decoded_words += count;
        }
        at += count;
    }
    put_u32(out_smolv, kSmolMagic);
    for (size_t k = 1; k < kSpirvHeaderWords; ++k)
        put_u32(out_smolv, read_word(bytes, k));
    put_u32(out_smolv, static_cast<uint32_t>(decoded_words * 4));
    out_smolv.insert(out_smolv.end(), body.begin(), body.end());
    return true;
}

size_t GetDecodedBufferSize(const void* smolv_data, size_t smolv_size) {
    if (!smolv_data || smolv_size < kHeaderBytes) return 0;
    const auto* p = static_cast<const uint8_t*>(smolv_data);
    if (get_u32(p) != kSmolMagic) return 0;
    const uint32_t size = get_u32(p + 20);
    if (size % 4 != 0 || size < kSpirvHeaderWords * 4) return 0;
    return size;
}

bool Decode(const void* smolv_data, size_t smolv_size, void* spirv_output, size_t spirv_output_size,
            uint32_t flags) {
    (void)flags;
    const size_t size = GetDecodedBufferSize(smolv_data, smolv_size);
    if (size == 0 || !spirv_output || spirv_output_size < size) return false;
    const auto* in = static_cast<const uint8_t*>(smolv_data);
    const uint8_t* p = in + kHeaderBytes;
    const uint8_t* end = in + smolv_size;
    auto* out = static_cast<uint8_t*>(spirv_output);
    const size_t words = size / 4;
    size_t at = 0;
    auto put = [&](uint32_t w) {
        if (at >= words) return false;
        for (int k = 0; k < 4; ++k)
            out[at * 4 + k] = static_cast<uint8_t>(w >> (8 * k));
        ++at;
        return true;
    };
    put(kSpirvMagic);
    for (size_t k = 1; k < kSpirvHeaderWords; ++k)
        put(get_u32(in + 4 * k));
    uint32_t prev_result = 0;
    while (p < end) {
        uint32_t op = 0, extra = 0;
        if (!get_varint(p, end, op) || !get_varint(p, end, extra)) return false;
        if (op > 0xFFFF || extra >= 0xFFFF || extra >= words - at) return false;
        if (!put(((extra + 1) << 16) | op)) return false;
        const int rid = result_id_operand(op);
        for (uint32_t k = 0; k < extra; ++k) {
            uint32_t v = 0;
            if (!get_varint(p, end, v)) return false;
            if (static_cast<int>(k) == rid) {
                v = prev_result + static_cast<uint32_t>(unzigzag(v));
                prev_result = v;
            }
            if (!put(v)) return false;
        }
    }
    return at == words;
}

} // namespace smolv
