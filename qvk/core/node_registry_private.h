#pragma once
// Internal to the library: the set of live nodes. A node enters it when it is
// constructed and leaves it when it is destroyed, so that code holding a raw
// pointer (a walk, a manager's list, a second release) can tell a node that
// was destroyed meanwhile from a live one instead of touching freed memory.

#include <cstddef>
#include <cstdint>

namespace qvk {

class Node;

void node_registry_add(const Node* node);
void node_registry_remove(const Node* node);
bool node_registry_contains(const Node* node);
// Live nodes: no chain of distinct nodes is longer.
std::size_t node_registry_size();

// Moves on whenever a node is destroyed or a children list changes: a walk
// that sees it unchanged knows that its snapshot is still exact.
std::uint64_t node_registry_epoch();
void node_registry_bump_epoch();

} // namespace qvk
