#pragma once
// Process-wide ids. The main sequence names every node, plug-in and GPU
// record; the first id handed out is 2.
#include "qvk/api.h"
#include "qvk/core/thread_lock.h"

#include <cstdint>

namespace qvk {

class QVK_API IdGenerator {
public:
    static IdGenerator& get();

    // The next id of the main sequence; next_id is the same call.
    int gen_id();
    int next_id() { return gen_id(); }
    int gen_id2();
    std::uint64_t gen_index();

    IdGenerator(const IdGenerator&) = delete;
    IdGenerator& operator=(const IdGenerator&) = delete;

private:
    IdGenerator() = default;

    // Kept unsigned so that the documented wrap past 2^31 - 1 is well defined.
    std::uint32_t id_ = 1;
    std::uint32_t id2_ = 1;
    std::uint64_t index_ = 0;
    ThreadLock lock_;
};

// The next id of the main sequence (2, 3, 4, ...).
QVK_API int GenId();

namespace utils {
QVK_API int gen_id();
// The second sequence, independent of the main one; starts at 2.
QVK_API int gen_id2();
// A 64-bit index; starts at 1.
QVK_API std::uint64_t gen_index();
} // namespace utils

} // namespace qvk
