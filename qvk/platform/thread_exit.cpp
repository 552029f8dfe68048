/*
 * Ends the calling thread through pthread_exit with a null result.
 */
#include "qvk/platform/thread_exit.h"

#include <pthread.h>

namespace qvk::platform {

void thread_exit_current() {
    pthread_exit(nullptr);
}

} // namespace qvk::platform
