#pragma once
// Identity of the calling thread.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::platform {

// The kernel thread id (gettid): unique among the live threads of the system,
// fits in 32 bits, and is what debuggers and /proc show, which is why it is
// preferred over the pthread id as the thread's number.
QVK_API std::uint32_t thread_current_id();
// The pthread handle of the calling thread, as an integer; it is only
// meaningful inside this process and is never compared to tell threads apart.
QVK_API std::uintptr_t thread_current_handle();

} // namespace qvk::platform
