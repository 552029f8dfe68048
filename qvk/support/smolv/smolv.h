#pragma once
// SMOL-V, the compact form of SPIR-V modules that hosts ship GPU program
// binaries in: opcodes and lengths packed into one variable-length integer,
// ids written as small differences to the ids just defined, frequent
// instruction shapes (swizzles, runs of member decorations) packed further.
// Encoding then decoding gives back the module byte for byte, unless debug
// information was stripped.
//
// We write encoding version 1 and read versions 0 and 1 (and, on request, the
// unversioned 2016 form), for SPIR-V 1.0 through 1.6. Only what the engine
// calls is offered, under the names that callers of this format use, so the
// codec can be exchanged without touching them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvk/api.h"

namespace smolv {

typedef std::vector<uint8_t> ByteArray;

enum EncodeFlags : uint32_t {
    kEncodeFlagNone = 0,
    // Drops names, source text and line information, which shaders do not need to run.
    kEncodeFlagStripDebugInfo = 1,
};

enum DecodeFlags : uint32_t {
    kDecodeFlagNone = 0,
    // Streams of encoding version 0 written by the 2016-08-31 encoder carry no
    // mark of their own; they decode differently and only when asked for.
    kDecodeFlagUse20160831AsZeroVersion = 1,
};

// Appends the encoded form of a SPIR-V module to out, which is left as it was
// on failure. False for a module that is not SPIR-V 1.0 to 1.6 (magic,
// version, size, word counts, instructions shorter than their opcode needs).
// Flag bits it does not know are ignored.
QVK_API bool Encode(const void* spirv_data, size_t spirv_size, ByteArray& out_smolv,
                    uint32_t flags = kEncodeFlagNone);

// The size in bytes of the SPIR-V module an encoded buffer holds, read from
// its header alone; 0 when the header is not one of a stream we can decode.
QVK_API size_t GetDecodedBufferSize(const void* smolv_data, size_t smolv_size);

// Decodes into a buffer of at least GetDecodedBufferSize bytes. False for a
// damaged input, a stream that does not produce exactly the size its header
// gives or a short buffer; neither buffer is ever accessed past its size.
// Flags other than the DecodeFlags are ignored.
QVK_API bool Decode(const void* smolv_data, size_t smolv_size, void* spirv_output, size_t spirv_output_size,
                    uint32_t flags = kDecodeFlagNone);

} // namespace smolv
