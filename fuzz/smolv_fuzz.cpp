// libFuzzer target for the SMOL-V codec (clang -fsanitize=fuzzer,address,undefined).
// The first input byte picks what the rest is:
//   even: a SMOL-V stream, decoded with and without the 2016 flag; the decoder
//         may refuse it but must never touch memory outside the buffers;
//   odd:  SPIR-V instruction words behind a valid header; whatever the encoder
//         accepts must decode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qvk/support/smolv/smolv.h"

namespace {

void fuzz_decode(const uint8_t* data, size_t size) {
    // Exactly sized copy, so a read past the end is seen.
    std::unique_ptr<uint8_t[]> in(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(in.get(), data, size);
    const size_t n = smolv::GetDecodedBufferSize(in.get(), size);
    if (n == 0 || n > (size_t(1) << 24)) return;
    std::unique_ptr<uint8_t[]> out(new uint8_t[n]);
    (void)smolv::Decode(in.get(), size, out.get(), n);
    (void)smolv::Decode(in.get(), size, out.get(), n, smolv::kDecodeFlagUse20160831AsZeroVersion);
}

void fuzz_round_trip(const uint8_t* data, size_t size) {
    const uint8_t header[20] = {0x03, 0x02, 0x23, 0x07, 0x00, 0x00, 0x01, 0x00, 0, 0,
                                0,    0,    64,   0,    0,    0,    0,    0,    0, 0};
    std::vector<uint8_t> spirv(header, header + sizeof header);
    spirv.insert(spirv.end(), data, data + size / 4 * 4);
    smolv::ByteArray enc;
    if (!smolv::Encode(spirv.data(), spirv.size(), enc)) return;
    const size_t n = smolv::GetDecodedBufferSize(enc.data(), enc.size());
    std::vector<uint8_t> back(n);
    if (n != spirv.size() || !smolv::Decode(enc.data(), enc.size(), back.data(), back.size()) ||
        back != spirv)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        fuzz_round_trip(data + 1, size - 1);
    } else {
        fuzz_decode(data + 1, size - 1);
    }
    return 0;
}
