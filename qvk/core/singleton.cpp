#include "qvk/core/singleton.h"

namespace qvk {

ThreadLock& singleton_creation_lock() {
    // Never destroyed: singletons may still be created or read during exit.
    static ThreadLock* lock = new ThreadLock();
    return *lock;
}

} // namespace qvk
