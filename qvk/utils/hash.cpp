// Each value c mixes in as h ^= c | c << 37, then h becomes bits 62..125 of
// the 128-bit product (~h) * h.
#include "qvk/utils/hash.h"

namespace qvk::utils {

namespace {

std::uint64_t hash_state = 0;

std::uint64_t hash_step(std::uint64_t h, std::uint64_t c) {
    h ^= c | (c << 37);
    const unsigned __int128 product = static_cast<unsigned __int128>(~h) * h;
    return static_cast<std::uint64_t>(product >> 62);
}

} // namespace

void hash_begin() {
    hash_state = 0;
}

void hash_process_v1(const void* bytes, std::uint64_t length) {
    if (bytes == nullptr) return;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint64_t h = hash_state;
    for (std::uint64_t i = 0; i < length; ++i)
        h = hash_step(h, p[i]);
    hash_state = h;
}

void hash_process_v2(const char* text) {
    if (text == nullptr) return;
    std::uint64_t h = hash_state;
    for (; *text != '\0'; ++text) {
        const auto widened = static_cast<std::int64_t>(static_cast<signed char>(*text));
        h = hash_step(h, static_cast<std::uint64_t>(widened));
    }
    hash_state = h;
}

std::uint64_t hash_end() {
    return hash_state;
}

} // namespace qvk::utils
