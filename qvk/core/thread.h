#pragma once
// The stamp of a thread: objects that must be used from the thread that made
// them keep one and compare it with a fresh stamp of the caller.
#include "qvk/api.h"

#include <cstdint>

namespace qvk {

class QVK_API Thread {
public:
    // Stamps the calling thread.
    Thread();
    Thread(const Thread& other) = default;
    Thread& operator=(const Thread& other) = default;

    // Stamps the calling thread again.
    void update();
    void set(const Thread& other);

    // Only the ids count: the handle value is per-process bookkeeping.
    bool is_equal(const Thread& other) const { return id_ == other.id_; }
    bool operator==(const Thread& other) const { return is_equal(other); }
    bool operator!=(const Thread& other) const { return !is_equal(other); }

    // The kernel thread id (see platform::thread_current_id).
    std::uint32_t get_thread_id_win32() const { return id_; }
    std::uintptr_t get_thread_handle() const { return handle_; }

private:
    std::uint32_t id_ = 0;
    std::uintptr_t handle_ = 0;
};

} // namespace qvk
