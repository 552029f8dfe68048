#include "qvk/support/smolv/smolv_ops.h"

#include <array>
#include <cstddef>

namespace smolv::detail {

namespace {

// Runs of consecutive opcodes that share one format, in opcode order with no
// gaps, so the table reads like the opcode list it describes. Columns: first
// and last opcode, result id, result type, ids relative to the result,
// variable-length rest. Unassigned opcodes inside the range count as
// "result and type" (the format's own choice).
struct OpRun {
    uint16_t first, last;
    OpFormat format;
};

constexpr OpFormat f(int result, int type, int deltas, int varint_rest) {
    return {result != 0, type != 0, static_cast<uint8_t>(deltas), varint_rest != 0};
}

constexpr OpRun kRuns[] = {
    {0, 0, f(0, 0, 0, 0)},     // Nop
    {1, 1, f(1, 1, 0, 0)},     // Undef
    {2, 2, f(0, 0, 0, 0)},     // SourceContinued
    {3, 3, f(0, 0, 0, 1)},     // Source
    {4, 7, f(0, 0, 0, 0)},     // SourceExtension, Name, MemberName, String
    {8, 8, f(0, 0, 0, 1)},     // Line
    {9, 9, f(1, 1, 0, 0)},     // (unassigned)
    {10, 10, f(0, 0, 0, 0)},   // Extension
    {11, 11, f(1, 0, 0, 0)},   // ExtInstImport
    {12, 12, f(1, 1, 0, 1)},   // ExtInst
    {13, 13, f(1, 1, 2, 1)},   // VectorShuffleCompact
    {14, 17, f(0, 0, 0, 1)},   // MemoryModel, EntryPoint, ExecutionMode, Capability
    {18, 18, f(1, 1, 0, 0)},   // (unassigned)
    {19, 38, f(1, 0, 0, 1)},   // TypeVoid .. TypePipe
    {39, 39, f(0, 0, 0, 1)},   // TypeForwardPointer
    {40, 43, f(1, 1, 0, 0)},   // ConstantTrue, ConstantFalse, Constant
    {44, 44, f(1, 1, 9, 0)},   // ConstantComposite
    {45, 45, f(1, 1, 0, 1)},   // ConstantSampler
    {46, 50, f(1, 1, 0, 0)},   // ConstantNull, SpecConstantTrue/False, SpecConstant
    {51, 51, f(1, 1, 9, 0)},   // SpecConstantComposite
    {52, 53, f(1, 1, 0, 0)},   // SpecConstantOp
    {54, 54, f(1, 1, 0, 1)},   // Function
    {55, 55, f(1, 1, 0, 0)},   // FunctionParameter
    {56, 56, f(0, 0, 0, 0)},   // FunctionEnd
    {57, 57, f(1, 1, 9, 0)},   // FunctionCall
    {58, 58, f(1, 1, 0, 0)},   // (unassigned)
    {59, 59, f(1, 1, 0, 1)},   // Variable
    {60, 60, f(1, 1, 0, 0)},   // ImageTexelPointer
    {61, 61, f(1, 1, 1, 1)},   // Load
    {62, 62, f(0, 0, 2, 1)},   // Store
    {63, 64, f(0, 0, 0, 0)},   // CopyMemory, CopyMemorySized
    {65, 65, f(1, 1, 0, 1)},   // AccessChain
    {66, 70, f(1, 1, 0, 0)},   // InBoundsAccessChain .. InBoundsPtrAccessChain
    {71, 72, f(0, 0, 0, 1)},   // Decorate, MemberDecorate
    {73, 73, f(1, 0, 0, 0)},   // DecorationGroup
    {74, 75, f(0, 0, 0, 0)},   // GroupDecorate, GroupMemberDecorate
    {76, 76, f(1, 1, 0, 0)},   // (unassigned)
    {77, 77, f(1, 1, 1, 1)},   // VectorExtractDynamic
    {78, 79, f(1, 1, 2, 1)},   // VectorInsertDynamic, VectorShuffle
    {80, 80, f(1, 1, 9, 0)},   // CompositeConstruct
    {81, 81, f(1, 1, 1, 1)},   // CompositeExtract
    {82, 82, f(1, 1, 2, 1)},   // CompositeInsert
    {83, 83, f(1, 1, 1, 0)},   // CopyObject
    {84, 86, f(1, 1, 0, 0)},   // Transpose, SampledImage
    {87, 88, f(1, 1, 2, 1)},   // ImageSample{Implicit,Explicit}Lod
    {89, 90, f(1, 1, 3, 1)},   // ImageSampleDref*
    {91, 92, f(1, 1, 2, 1)},   // ImageSampleProj*
    {93, 94, f(1, 1, 3, 1)},   // ImageSampleProjDref*
    {95, 95, f(1, 1, 2, 1)},   // ImageFetch
    {96, 97, f(1, 1, 3, 1)},   // ImageGather, ImageDrefGather
    {98, 98, f(1, 1, 2, 1)},   // ImageRead
    {99, 99, f(0, 0, 3, 1)},   // ImageWrite
    {100, 102, f(1, 1, 1, 0)}, // Image, ImageQueryFormat, ImageQueryOrder
    {103, 103, f(1, 1, 2, 0)}, // ImageQuerySizeLod
    {104, 104, f(1, 1, 1, 0)}, // ImageQuerySize
    {105, 105, f(1, 1, 2, 0)}, // ImageQueryLod
    {106, 107, f(1, 1, 1, 0)}, // ImageQueryLevels, ImageQuerySamples
    {108, 108, f(1, 1, 0, 0)}, // (unassigned)
    {109, 122, f(1, 1, 1, 0)}, // ConvertFToU .. GenericCastToPtr
    {123, 123, f(1, 1, 1, 1)}, // GenericCastToPtrExplicit
    {124, 124, f(1, 1, 1, 0)}, // Bitcast
    {125, 125, f(1, 1, 0, 0)}, // (unassigned)
    {126, 127, f(1, 1, 1, 0)}, // SNegate, FNegate
    {128, 152, f(1, 1, 2, 0)}, // IAdd .. SMulExtended
    {153, 153, f(1, 1, 0, 0)}, // (unassigned)
    {154, 160, f(1, 1, 1, 0)}, // Any .. SignBitSet
    {161, 167, f(1, 1, 2, 0)}, // LessOrGreater .. LogicalAnd
    {168, 168, f(1, 1, 1, 0)}, // LogicalNot
    {169, 169, f(1, 1, 3, 0)}, // Select
    {170, 191, f(1, 1, 2, 0)}, // IEqual .. FUnordGreaterThanEqual
    {192, 193, f(1, 1, 0, 0)}, // (unassigned)
    {194, 199, f(1, 1, 2, 0)}, // shifts, BitwiseOr/Xor/And
    {200, 200, f(1, 1, 1, 0)}, // Not
    {201, 201, f(1, 1, 4, 0)}, // BitFieldInsert
    {202, 203, f(1, 1, 3, 0)}, // BitField{S,U}Extract
    {204, 205, f(1, 1, 1, 0)}, // BitReverse, BitCount
    {206, 217, f(1, 1, 0, 0)}, // derivatives
    {218, 221, f(0, 0, 0, 0)}, // EmitVertex .. EndStreamPrimitive
    {222, 223, f(1, 1, 0, 0)}, // (unassigned)
    {224, 224, f(0, 0, 3, 0)}, // ControlBarrier
    {225, 225, f(0, 0, 2, 0)}, // MemoryBarrier
    {226, 227, f(1, 1, 0, 0)}, // AtomicLoad
    {228, 228, f(0, 0, 0, 0)}, // AtomicStore
    {229, 245, f(1, 1, 0, 0)}, // AtomicExchange .. AtomicXor, Phi
    {246, 246, f(0, 0, 2, 1)}, // LoopMerge
    {247, 247, f(0, 0, 1, 1)}, // SelectionMerge
    {248, 248, f(1, 0, 0, 0)}, // Label
    {249, 249, f(0, 0, 1, 0)}, // Branch
    {250, 250, f(0, 0, 3, 1)}, // BranchConditional
    {251, 257, f(0, 0, 0, 0)}, // Switch .. LifetimeStop
    {258, 259, f(1, 1, 0, 0)}, // GroupAsyncCopy
    {260, 260, f(0, 0, 0, 0)}, // GroupWaitEvents
    {261, 279, f(1, 1, 0, 0)}, // GroupAll .. ReserveWritePipePackets
    {280, 281, f(0, 0, 0, 0)}, // Commit{Read,Write}Pipe
    {282, 286, f(1, 1, 0, 0)}, // IsValidReserveId .. GroupReserveWritePipePackets
    {287, 288, f(0, 0, 0, 0)}, // GroupCommit{Read,Write}Pipe
    {289, 296, f(1, 1, 0, 0)}, // EnqueueMarker .. GetKernelPreferredWorkGroupSizeMultiple
    {297, 298, f(0, 0, 0, 0)}, // RetainEvent, ReleaseEvent
    {299, 300, f(1, 1, 0, 0)}, // CreateUserEvent, IsValidEvent
    {301, 302, f(0, 0, 0, 0)}, // SetUserEventStatus, CaptureEventProfilingInfo
    {303, 304, f(1, 1, 0, 0)}, // GetDefaultQueue, BuildNDRange
    {305, 306, f(1, 1, 2, 1)}, // ImageSparseSample{Implicit,Explicit}Lod
    {307, 308, f(1, 1, 3, 1)}, // ImageSparseSampleDref*
    {309, 310, f(1, 1, 2, 1)}, // ImageSparseSampleProj*
    {311, 312, f(1, 1, 3, 1)}, // ImageSparseSampleProjDref*
    {313, 313, f(1, 1, 2, 1)}, // ImageSparseFetch
    {314, 315, f(1, 1, 3, 1)}, // ImageSparseGather, ImageSparseDrefGather
    {316, 316, f(1, 1, 1, 0)}, // ImageSparseTexelsResident
    {317, 317, f(0, 0, 0, 0)}, // NoLine
    {318, 318, f(1, 1, 0, 0)}, // AtomicFlagTestAndSet
    {319, 319, f(0, 0, 0, 0)}, // AtomicFlagClear
    {320, 327, f(1, 1, 0, 0)}, // ImageSparseRead .. TypeNamedBarrier
    {328, 328, f(1, 1, 0, 1)}, // NamedBarrierInitialize
    {329, 329, f(0, 0, 2, 1)}, // MemoryNamedBarrier
    {330, 330, f(1, 1, 0, 0)}, // ModuleProcessed
    {331, 332, f(0, 0, 0, 1)}, // ExecutionModeId, DecorateId
    {333, 366, f(1, 1, 1, 1)}, // GroupNonUniformElect .. GroupNonUniformQuadSwap
};

constexpr uint32_t kDescribedOps[] = {331, 367}; // per encoding version

constexpr std::array<OpFormat, 367> expand_runs() {
    std::array<OpFormat, 367> table{};
    for (const OpRun& run : kRuns)
        for (uint32_t op = run.first; op <= run.last; ++op)
            table[op] = run.format;
    return table;
}

constexpr bool runs_cover_every_op() {
    uint32_t next = 0;
    for (const OpRun& run : kRuns) {
        if (run.first != next || run.last < run.first) return false;
        next = run.last + 1u;
    }
    return next == kDescribedOps[kNewestEncodingVersion];
}
static_assert(runs_cover_every_op(), "opcode runs must be contiguous and end at the newest version's count");

constexpr std::array<OpFormat, 367> kFormats = expand_runs();

// Pairs that trade places in the stream.
constexpr uint16_t kRemapPairs[][2] = {
    {OP_DECORATE, 0},           {OP_LOAD, 1},
    {62 /* Store */, 2},        {OP_ACCESS_CHAIN, 3},
    {OP_VECTOR_SHUFFLE, 4},     {OP_MEMBER_DECORATE, 7},
    {248 /* Label */, 8},       {59 /* Variable */, 9},
    {133 /* FMul */, 10},       {129 /* FAdd */, 11},
    {32 /* TypePointer */, 14}, {127 /* FNegate */, 15},
};

} // namespace

OpFormat op_format(uint32_t op, uint32_t version) {
    if (version > kNewestEncodingVersion || op >= kDescribedOps[version]) return {};
    return kFormats[op];
}

bool op_is_debug_info(uint32_t op) {
    switch (op) {
    case OP_SOURCE_CONTINUED:
    case OP_SOURCE:
    case OP_SOURCE_EXTENSION:
    case OP_NAME:
    case OP_MEMBER_NAME:
    case OP_STRING:
    case OP_LINE:
    case OP_NO_LINE:
    case OP_MODULE_PROCESSED:
        return true;
    default:
        return false;
    }
}

uint32_t op_remap(uint32_t op) {
    for (const auto& pair : kRemapPairs) {
        if (op == pair[0]) return pair[1];
        if (op == pair[1]) return pair[0];
    }
    return op;
}

uint32_t op_implied_length(uint32_t op) {
    switch (op) {
    case OP_VECTOR_SHUFFLE:
    case OP_VECTOR_SHUFFLE_COMPACT:
        return 5; // opcode word, type, result, two vectors
    case OP_LOAD:
    case OP_ACCESS_CHAIN:
        return 4; // opcode word, type, result, pointer
    case OP_DECORATE:
        return 3; // opcode word, target, decoration
    default:
        return 1; // the opcode word itself
    }
}

int member_decoration_operands(uint32_t decoration) {
    if (decoration == 0 || (decoration >= 2 && decoration <= 5))
        return 0;                                       // RelaxedPrecision, Block..ColMajor
    if (decoration >= 29 && decoration <= 37) return 1; // Stream..XfbStride
    return -1;
}

} // namespace smolv::detail
