#pragma once
// Elapsed time since construction or the last reset. A timer belongs to one
// thread and takes no lock.
#include "qvk/api.h"

#include <cstdint>

namespace qvk {

class QVK_API Timer {
public:
    Timer();

    void reset();
    // Wall time on the monotonic counter; never smaller than an earlier
    // reading of the same timer.
    std::uint64_t getMilliseconds();
    std::uint64_t getMicroseconds();
    // CPU time of the process since reset.
    std::uint64_t getMillisecondsCPU();
    std::uint64_t getMicrosecondsCPU();

    static std::int64_t _min(std::int64_t a, std::int64_t b) { return a < b ? a : b; }

private:
    std::uint64_t elapsed_count();

    std::int64_t cpu_start_ms_ = 0;
    std::uint64_t counter_start_ = 0;
    std::uint64_t frequency_ = 0;
    std::uint64_t largest_count_ = 0;
};

} // namespace qvk
