// Base64 decoding of arbitrary texts: no read or write outside the buffers,
// and whatever decodes encodes to a text that decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvk/utils/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::uint64_t length = 0;
    unsigned char* decoded = qvk::utils::base64_decode_buffer(text.c_str(), &length);
    if (decoded == nullptr) return 0;
    if (decoded[length] != 0) std::abort();

    char* encoded = qvk::utils::base64_encode_buffer(decoded, length);
    if (encoded == nullptr) std::abort();
    std::uint64_t again_length = 0;
    unsigned char* again = qvk::utils::base64_decode_buffer(encoded, &again_length);
    if (again == nullptr || again_length != length || std::memcmp(again, decoded, length) != 0) std::abort();
    // Only the unused low bits of the last group may differ from the input.
    if (std::strlen(encoded) != std::strlen(text.c_str())) std::abort();
    std::free(again);
    std::free(encoded);
    std::free(decoded);
    return 0;
}
