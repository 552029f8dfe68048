// The SMOL-V stream:
//   header, six little-endian words: "SMOL" (0x534D4F4C); the SPIR-V version
//   in the low 24 bits with the encoding version in the top byte; generator;
//   id bound; schema; the size in bytes of the decoded module.
//   then per instruction, one varint packing length and opcode as
//   bits 0-3 opcode low nibble, 4-7 length low nibble, 8-19 opcode high bits,
//   20-31 length high bits (so "op < 16, short" takes one byte), where the
//   opcode is remapped and the length has the opcode's implied words taken
//   off. Then, as the opcode's format says: the result type as a varint; the
//   result id as the zig-zag difference to the previous result id; for
//   decorations the target as the zig-zag difference to the previous target;
//   some ids as zig-zag (previous result - id); the rest as varints or as raw
//   words.
//   Two shapes are packed further: a VectorShuffle of at most four
//   components that all index 0..3 (one swizzle byte, under opcode 13), and a
//   run of OpMemberDecorate on one struct (one header, a count byte, then per
//   member: index difference, decoration, operand count if the decoration
//   does not fix it, operands, with Offset values as differences).
#include "qvk/support/smolv/smolv.h"

#include <new>

#include "qvk/support/smolv/smolv_ops.h"
#include "qvk/support/smolv/smolv_stream.h"

namespace smolv {

using namespace detail;

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203u;
constexpr uint32_t kSmolMagic = 0x534D4F4Cu;
constexpr size_t kHeaderWords = 5;
constexpr size_t kSmolHeaderBytes = 6 * 4;
constexpr uint32_t kLowestSpirvVersion = 0x00010000u;
constexpr uint32_t kHighestSpirvVersion = 0x00010600u;
constexpr uint32_t kMaxRunMembers = 255; // the run count is one byte
constexpr uint32_t kMaxWordCount = 0xFFFF;

bool spirv_version_supported(uint32_t v) {
    return v >= kLowestSpirvVersion && v <= kHighestSpirvVersion;
}

uint32_t pack_length_op(uint32_t stored_length, uint32_t stored_op) {
    return (stored_length >> 4) << 20 | (stored_op >> 4) << 8 | (stored_length & 0xF) << 4 |
           (stored_op & 0xF);
}

void unpack_length_op(uint32_t v, uint32_t& stored_length, uint32_t& stored_op) {
    stored_length = (v >> 20) << 4 | ((v >> 4) & 0xF);
    stored_op = ((v >> 4) & 0xFFF0) | (v & 0xF);
}

// Zero or the length of a well-formed instruction starting at word at.
uint32_t instruction_length(const WordView& m, size_t at) {
    const uint32_t length = m[at] >> 16;
    if (length == 0 || length > m.count - at) return 0;
    return length;
}

// Two-bit swizzle of a VectorShuffle that fits the compact shape; -1 otherwise.
int compact_swizzle(const WordView& m, size_t at, uint32_t length) {
    if (length > 9) return -1;
    uint32_t swizzle = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t component = 5 + k < length ? m[at + 5 + k] : 0;
        if (component > 3) return -1;
        swizzle |= component << (6 - 2 * k);
    }
    return static_cast<int>(swizzle);
}

// --- encoding ---------------------------------------------------------------

class Encoder {
public:
    Encoder(const WordView& module, ByteArray& body) : m_(module), out_{body} {}

    // Encodes the instruction at word at; returns the words it consumed, 0 for
    // a module the format cannot hold.
    size_t instruction(size_t at) {
        const uint32_t length = instruction_length(m_, at);
        if (length == 0) return 0;
        const uint32_t op = m_[at] & 0xFFFF;
        // Opcode 13 is not SPIR-V; written as is it would come back as a VectorShuffle.
        if (op == OP_VECTOR_SHUFFLE_COMPACT) return 0;
        if (op == OP_MEMBER_DECORATE) return member_decorate_run(at, length);

        const int swizzle = op == OP_VECTOR_SHUFFLE ? compact_swizzle(m_, at, length) : -1;
        const uint32_t coded_op = swizzle >= 0 ? uint32_t(OP_VECTOR_SHUFFLE_COMPACT) : op;
        if (!header(coded_op, length)) return 0;

        const OpFormat format = op_format(coded_op, kNewestEncodingVersion);
        size_t k = 1;
        if (!leading_ids(format, op, at, length, k)) return 0;
        for (uint32_t d = 0; d < format.result_deltas && k < length; ++d, ++k)
            out_.put_varint(zigzag_encode(prev_result_ - m_[at + k]));
        if (swizzle >= 0) {
            out_.put_byte(static_cast<uint32_t>(swizzle));
            return length;
        }
        for (; k < length; ++k) {
            if (format.varint_rest) {
                out_.put_varint(m_[at + k]);
            } else {
                out_.put_u32(m_[at + k]);
            }
        }
        return length;
    }

private:
    bool header(uint32_t coded_op, uint32_t length) {
        const uint32_t implied = op_implied_length(coded_op);
        if (length < implied) return false;
        out_.put_varint(pack_length_op(length - implied, op_remap(coded_op)));
        return true;
    }

    // Result type, result id and decoration target, each where the opcode has one.
    bool leading_ids(const OpFormat& format, uint32_t op, size_t at, uint32_t length, size_t& k) {
        if (format.has_type) {
            if (k >= length) return false;
            out_.put_varint(m_[at + k++]);
        }
        if (format.has_result) {
            if (k >= length) return false;
            const uint32_t id = m_[at + k++];
            out_.put_varint(zigzag_encode(id - prev_result_));
            prev_result_ = id;
        }
        if (op == OP_DECORATE || op == OP_MEMBER_DECORATE) {
            if (k >= length) return false;
            const uint32_t target = m_[at + k++];
            out_.put_varint(zigzag_encode(target - prev_decorate_));
            prev_decorate_ = target;
        }
        return true;
    }

    // Consecutive OpMemberDecorate on one struct go out as one instruction.
    size_t member_decorate_run(size_t start, uint32_t length) {
        size_t k = 1;
        if (!header(OP_MEMBER_DECORATE, length) || !leading_ids({}, OP_MEMBER_DECORATE, start, length, k))
            return 0;
        const uint32_t target = prev_decorate_;
        const size_t count_at = out_.bytes.size();
        out_.put_byte(0);
        uint32_t members = 0, prev_index = 0, prev_offset = 0;
        size_t at = start;
        while (at < m_.count && members < kMaxRunMembers) {
            const uint32_t len = instruction_length(m_, at);
            if (len == 0) return 0;
            if ((m_[at] & 0xFFFF) != OP_MEMBER_DECORATE) break;
            if (len < 4) return 0;
            if (m_[at + 1] != target) break;
            const uint32_t index = m_[at + 2], decoration = m_[at + 3];
            out_.put_varint(index - prev_index);
            prev_index = index;
            out_.put_varint(decoration);
            const int operands = member_decoration_operands(decoration);
            if (operands < 0) {
                out_.put_varint(len - 4);
            } else if (static_cast<uint32_t>(operands) + 4 != len) {
                return 0;
            }
            if (decoration == kDecorationOffset) {
                out_.put_varint(m_[at + 4] - prev_offset);
                prev_offset = m_[at + 4];
            } else {
                for (uint32_t w = 4; w < len; ++w)
                    out_.put_varint(m_[at + w]);
            }
            at += len;
            ++members;
        }
        out_.bytes[count_at] = static_cast<uint8_t>(members);
        return at - start;
    }

    const WordView& m_;
    ByteSink out_;
    uint32_t prev_result_ = 0;
    uint32_t prev_decorate_ = 0;
};

bool encode_module(const WordView& m, uint32_t flags, ByteArray& out) {
    ByteArray body;
    body.reserve(m.count * 2);
    Encoder encoder(m, body);
    size_t kept_words = m.count;
    for (size_t at = kHeaderWords; at < m.count;) {
        const uint32_t op = m[at] & 0xFFFF;
        if ((flags & kEncodeFlagStripDebugInfo) && op_is_debug_info(op)) {
            const uint32_t length = instruction_length(m, at);
            if (length == 0) return false;
            kept_words -= length;
            at += length;
            continue;
        }
        const size_t used = encoder.instruction(at);
        if (used == 0) return false;
        at += used;
    }
    ByteArray header;
    ByteSink sink{header};
    sink.put_u32(kSmolMagic);
    sink.put_u32((m[1] & 0x00FFFFFFu) | kNewestEncodingVersion << 24);
    for (size_t k = 2; k < kHeaderWords; ++k)
        sink.put_u32(m[k]);
    sink.put_u32(static_cast<uint32_t>(kept_words * 4));
    out.reserve(out.size() + header.size() + body.size());
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

// --- decoding ---------------------------------------------------------------

class Decoder {
public:
    Decoder(ByteSource in, WordSink out, uint32_t version, bool pre_version_zero)
        : in_(in), out_(out), version_(version), legacy_(pre_version_zero) {}

    bool run() {
        while (!in_.empty())
            if (!instruction()) return false;
        return out_.count == out_.capacity;
    }

private:
    bool instruction() {
        uint32_t packed = 0, stored_length = 0, stored_op = 0;
        if (!in_.get_varint(packed)) return false;
        unpack_length_op(packed, stored_length, stored_op);
        const uint32_t coded_op = op_remap(stored_op);
        const uint32_t length = stored_length + op_implied_length(coded_op);
        if (length > kMaxWordCount) return false;
        const bool compact = coded_op == OP_VECTOR_SHUFFLE_COMPACT;
        const uint32_t op = compact ? uint32_t(OP_VECTOR_SHUFFLE) : coded_op;
        if (!out_.put(length << 16 | op)) return false;

        const OpFormat format = op_format(op, version_);
        uint32_t k = 1;
        if (!leading_ids(format, op, length, k)) return false;
        if (op == OP_MEMBER_DECORATE && !legacy_) return member_decorate_run(length);

        const bool zigzag = !legacy_ || legacy_zigzag_deltas(op);
        for (uint32_t d = 0; d < format.result_deltas && k < length; ++d, ++k) {
            uint32_t v = 0;
            if (!in_.get_varint(v) || !out_.put(prev_result_ - (zigzag ? zigzag_decode(v) : v))) return false;
        }
        if (compact && length <= 9) return swizzle(length);
        for (; k < length; ++k) {
            uint32_t v = 0;
            if (!(format.varint_rest ? in_.get_varint(v) : in_.get_u32(v)) || !out_.put(v)) return false;
        }
        return true;
    }

    // The unversioned 2016 form wrote only these opcodes' relative ids zig-zagged.
    static bool legacy_zigzag_deltas(uint32_t op) {
        switch (op) {
        case OP_CONTROL_BARRIER:
        case OP_MEMORY_BARRIER:
        case OP_LOOP_MERGE:
        case OP_SELECTION_MERGE:
        case OP_BRANCH:
        case OP_BRANCH_CONDITIONAL:
        case OP_MEMORY_NAMED_BARRIER:
            return true;
        default:
            return false;
        }
    }

    bool leading_ids(const OpFormat& format, uint32_t op, uint32_t length, uint32_t& k) {
        uint32_t v = 0;
        if (format.has_type) {
            if (k++ >= length || !in_.get_varint(v) || !out_.put(v)) return false;
        }
        if (format.has_result) {
            if (k++ >= length || !in_.get_varint(v)) return false;
            prev_result_ += zigzag_decode(v);
            if (!out_.put(prev_result_)) return false;
        }
        if (op == OP_DECORATE || op == OP_MEMBER_DECORATE) {
            if (k++ >= length || !in_.get_varint(v)) return false;
            prev_decorate_ += legacy_ ? v : zigzag_decode(v);
            if (!out_.put(prev_decorate_)) return false;
        }
        return true;
    }

    bool swizzle(uint32_t length) {
        uint32_t packed = 0;
        if (!in_.get_byte(packed)) return false;
        for (uint32_t k = 5; k < length; ++k)
            if (!out_.put((packed >> (6 - 2 * (k - 5))) & 3)) return false;
        return true;
    }

    // The first member's opcode word and target are already out, under the
    // length the instruction header gave, which has to be the member's own.
    bool member_decorate_run(uint32_t first_length) {
        uint32_t members = 0, index = 0, offset = 0;
        if (!in_.get_byte(members) || members == 0) return false;
        for (uint32_t m = 0; m < members; ++m) {
            uint32_t delta = 0, decoration = 0;
            if (!in_.get_varint(delta) || !in_.get_varint(decoration)) return false;
            index += delta;
            const int fixed = member_decoration_operands(decoration);
            uint32_t operands = static_cast<uint32_t>(fixed);
            if (fixed < 0 && (!in_.get_varint(operands) || operands > kMaxWordCount - 4)) return false;
            const uint32_t length = 4 + operands;
            const bool header_ok =
                m == 0 ? length == first_length
                       : out_.put(length << 16 | OP_MEMBER_DECORATE) && out_.put(prev_decorate_);
            if (!header_ok) return false;
            if (!out_.put(index) || !out_.put(decoration)) return false;
            if (decoration == kDecorationOffset) {
                if (length != 5 || !in_.get_varint(delta)) return false;
                offset += delta;
                if (!out_.put(offset)) return false;
                continue;
            }
            for (uint32_t w = 4; w < length; ++w) {
                uint32_t v = 0;
                if (!in_.get_varint(v) || !out_.put(v)) return false;
            }
        }
        return true;
    }

    ByteSource in_;
    WordSink out_;
    uint32_t version_;
    bool legacy_;
    uint32_t prev_result_ = 0;
    uint32_t prev_decorate_ = 0;
};

} // namespace

bool Encode(const void* spirv_data, size_t spirv_size, ByteArray& out_smolv, uint32_t flags) {
    // Flag bits this encoder does not know are ignored, as other encoders of
    // the format do: a caller's flags are passed through unchanged.
    if (!spirv_data) return false;
    if (spirv_size % 4 != 0 || spirv_size < kHeaderWords * 4 || spirv_size > UINT32_MAX) return false;
    const WordView m{static_cast<const uint8_t*>(spirv_data), spirv_size / 4};
    if (m[0] != kSpirvMagic || !spirv_version_supported(m[1])) return false;
    try {
        return encode_module(m, flags, out_smolv);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

size_t GetDecodedBufferSize(const void* smolv_data, size_t smolv_size) {
    if (!smolv_data || smolv_size < kSmolHeaderBytes) return 0;
    const auto* p = static_cast<const uint8_t*>(smolv_data);
    if (load_u32(p) != kSmolMagic) return 0;
    const uint32_t version_word = load_u32(p + 4);
    if (!spirv_version_supported(version_word & 0x00FFFFFFu) || version_word >> 24 > kNewestEncodingVersion)
        return 0;
    // A size no module can have means a damaged header, not a huge buffer to allocate.
    const uint32_t size = load_u32(p + 20);
    if (size % 4 != 0 || size < kHeaderWords * 4) return 0;
    return size;
}

bool Decode(const void* smolv_data, size_t smolv_size, void* spirv_output, size_t spirv_output_size,
            uint32_t flags) {
    const size_t size = GetDecodedBufferSize(smolv_data, smolv_size);
    if (size == 0 || !spirv_output || spirv_output_size < size) return false;
    const auto* in = static_cast<const uint8_t*>(smolv_data);
    const uint32_t version_word = load_u32(in + 4);
    const uint32_t version = version_word >> 24;

    WordSink out{static_cast<uint8_t*>(spirv_output), size / 4};
    out.put(kSpirvMagic);
    out.put(version_word & 0x00FFFFFFu);
    for (size_t k = 2; k < kHeaderWords; ++k)
        out.put(load_u32(in + 4 * k));
    const bool legacy = version == 0 && (flags & kDecodeFlagUse20160831AsZeroVersion);
    Decoder decoder(ByteSource{in + kSmolHeaderBytes, in + smolv_size}, out, version, legacy);
    return decoder.run();
}

} // namespace smolv
