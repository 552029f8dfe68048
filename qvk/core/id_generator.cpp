/*
 * Hands out process-wide numbers from three independent counters kept in one shared generator. The
 * free functions only forward to it, and one lock covers all three counters.
 */
#include "qvk/core/id_generator.h"

#include "qvk/core/singleton.h"

#include <atomic>

namespace qvk {

namespace {
std::atomic<IdGenerator*> g_instance{nullptr};
} // namespace

IdGenerator& IdGenerator::get() {
    return *singleton_get(g_instance, [] { return new IdGenerator(); });
}

int IdGenerator::gen_id() {
    ThreadLockScope scope(lock_);
    // The first call turns 1 into 2; after 2147483647 the cast gives -2147483648.
    return static_cast<int>(++id_);
}

int IdGenerator::gen_id2() {
    ThreadLockScope scope(lock_);
    return static_cast<int>(++id2_);
}

std::uint64_t IdGenerator::gen_index() {
    ThreadLockScope scope(lock_);
    return ++index_;
}

int GenId() {
    return IdGenerator::get().gen_id();
}

namespace utils {
int gen_id() {
    return IdGenerator::get().gen_id();
}
int gen_id2() {
    return IdGenerator::get().gen_id2();
}
std::uint64_t gen_index() {
    return IdGenerator::get().gen_index();
}
} // namespace utils

} // namespace qvk
