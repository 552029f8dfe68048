/*
 * Keeps a mutex-guarded set of node addresses and an atomic change counter that tree walks compare
 * to learn whether their snapshot needs rechecking.
 */
#include "qvk/core/node_registry_private.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace qvk {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_set<const Node*> nodes;
};

// Never destroyed: nodes held by other globals may die after this file's
// statics would.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

std::atomic<std::uint64_t> g_epoch{0};

} // namespace

// Leaves the epoch alone: a node under construction is in no children list yet, so running walks
// stay exact.
void node_registry_add(const Node* node) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.nodes.insert(node);
}

void node_registry_remove(const Node* node) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.nodes.erase(node);
    // ~Node edits its parents' lists without bumping the epoch itself; this step makes running
    // walks recheck.
    g_epoch.fetch_add(1, std::memory_order_relaxed);
}

// Looks up the address without dereferencing it, so a destroyed node's pointer may be passed.
bool node_registry_contains(const Node* node) {
    if (!node) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.nodes.count(node) != 0;
}

std::size_t node_registry_size() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.nodes.size();
}

std::uint64_t node_registry_epoch() {
    return g_epoch.load(std::memory_order_relaxed);
}

void node_registry_bump_epoch() {
    g_epoch.fetch_add(1, std::memory_order_relaxed);
}

} // namespace qvk
