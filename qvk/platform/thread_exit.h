#pragma once
// Ending the calling thread from inside.
#include "qvk/api.h"

namespace qvk::platform {

// Ends the calling thread with exit code 0; its stack is unwound, so the
// destructors of its objects run.
[[noreturn]] QVK_API void thread_exit_current();

} // namespace qvk::platform
