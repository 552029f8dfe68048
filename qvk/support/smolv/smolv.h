#pragma once
// A compact form of SPIR-V modules for storing GPU program binaries: the same
// header fields and instruction stream, with every word written as a
// variable-length integer, so the small ids and counts that fill a module take
// one or two bytes instead of four. Encoding then decoding gives back the
// module byte for byte (unless debug information was stripped).
//
// Only what the engine calls is offered, under the names that callers of this
// compression format use, so the codec can be exchanged without touching them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvk/core/api.h"

namespace smolv {

typedef std::vector<uint8_t> ByteArray;

enum EncodeFlags : uint32_t {
    kEncodeFlagNone = 0,
    // Drops names, source text and line information, which shaders do not need to run.
    kEncodeFlagStripDebugInfo = 1,
};

// Appends the encoded form of a SPIR-V module to out. False for a module that
// is not SPIR-V (magic, size, word counts) and for unknown flags.
QVK_API bool Encode(const void* spirv_data, size_t spirv_size, ByteArray& out_smolv,
                    uint32_t flags = kEncodeFlagNone);

// The size in bytes of the SPIR-V module an encoded buffer holds, 0 when the
// buffer is not one.
QVK_API size_t GetDecodedBufferSize(const void* smolv_data, size_t smolv_size);

// Decodes into a buffer of at least GetDecodedBufferSize bytes. False for a
// damaged input or a short buffer; the output is never written past its size.
QVK_API bool Decode(const void* smolv_data, size_t smolv_size, void* spirv_output, size_t spirv_output_size,
                    uint32_t flags = 0);

} // namespace smolv
