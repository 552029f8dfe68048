#include "qvk/platform/random.h"

#include <atomic>
#include <cstdint>

namespace qvk::platform {
namespace {

std::atomic<std::uint32_t> g_state{1};

constexpr std::uint32_t next_state(std::uint32_t s) {
    return s * 1103515245u + 12345u;
}

} // namespace

int rand15() {
    // A lock-free step keeps concurrent callers from tearing the state.
    std::uint32_t s = g_state.load(std::memory_order_relaxed);
    std::uint32_t n = next_state(s);
    while (!g_state.compare_exchange_weak(s, n, std::memory_order_relaxed))
        n = next_state(s);
    return static_cast<int>((n >> 16) & 0x7fffu);
}

void srand15(unsigned seed) {
    g_state.store(seed, std::memory_order_relaxed);
}

} // namespace qvk::platform
