#pragma once
// What the SMOL-V format knows about each SPIR-V opcode: which leading words
// are a result type and a result id, how many following ids are written as
// differences to the last result id, and whether the remaining words are
// small enough to be worth variable-length encoding. These facts are part of
// the format: changing any of them changes the bytes, so an encoding version
// fixes how many opcodes it describes and decoders keep the older counts.
#include <cstdint>

namespace smolv::detail {

// SMOL-V encoding versions: 0 described opcodes up to OpModuleProcessed,
// 1 adds OpExecutionModeId through OpGroupNonUniformQuadSwap.
constexpr uint32_t kNewestEncodingVersion = 1;

enum Op : uint32_t {
    OP_NOP = 0,
    OP_SOURCE_CONTINUED = 2,
    OP_SOURCE = 3,
    OP_SOURCE_EXTENSION = 4,
    OP_NAME = 5,
    OP_MEMBER_NAME = 6,
    OP_STRING = 7,
    OP_LINE = 8,
    // Unused by SPIR-V; the format borrows it for a VectorShuffle whose
    // components all fit in two bits each.
    OP_VECTOR_SHUFFLE_COMPACT = 13,
    OP_LOAD = 61,
    OP_ACCESS_CHAIN = 65,
    OP_DECORATE = 71,
    OP_MEMBER_DECORATE = 72,
    OP_VECTOR_SHUFFLE = 79,
    OP_CONTROL_BARRIER = 224,
    OP_MEMORY_BARRIER = 225,
    OP_LOOP_MERGE = 246,
    OP_SELECTION_MERGE = 247,
    OP_BRANCH = 249,
    OP_BRANCH_CONDITIONAL = 250,
    OP_NO_LINE = 317,
    OP_MEMORY_NAMED_BARRIER = 329,
    OP_MODULE_PROCESSED = 330,
};

struct OpFormat {
    bool has_result = false;
    bool has_type = false;
    uint8_t result_deltas = 0; // ids after type and result written relative to the last result id
    bool varint_rest = false;  // otherwise the remaining words are copied as 4 bytes each
};

// The format of op in the given encoding version; opcodes the version does
// not describe have no type, no result and raw words.
OpFormat op_format(uint32_t op, uint32_t version);

// Names, source text, line markers and tool notes: nothing a driver needs.
bool op_is_debug_info(uint32_t op);

// The opcode as written in the stream. Frequent opcodes trade places with
// rare ones below 16 so that the common instruction header fits one byte;
// the swap is its own inverse.
uint32_t op_remap(uint32_t op);

// Words every instruction of op has beyond its first, which the stream does
// not spend bits on. The encoder subtracts them, the decoder adds them back.
uint32_t op_implied_length(uint32_t op);

// Operand words an OpMemberDecorate of this decoration has after the
// decoration itself, or -1 when the stream has to carry the count.
int member_decoration_operands(uint32_t decoration);

constexpr uint32_t kDecorationOffset = 35;

} // namespace smolv::detail
