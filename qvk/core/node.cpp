#include "qvk/core/node.h"

#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"
#include "qvk/core/node_registry_private.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qvk {

struct Node::Private {
    // What a draw reads of every node comes first, in one cache line.
    bool render = true;
    bool children_render = true;
    Node* parent = nullptr;
    std::vector<Node*> children;
    std::vector<NODE_TYPE> types{NODE_TYPE_NODE};
    std::string name;
    int ref = 0;
    Thread thread;
    // One entry per children-list entry that holds this node, so that a node
    // being destroyed can leave every list it is in.
    std::vector<Node*> listed_in;
    int layer = 0;
    int renderer_id = 0;
    void* user_data = nullptr;

    static void erase_one(std::vector<Node*>& list, const Node* node) {
        const auto it = std::find(list.begin(), list.end(), node);
        if (it != list.end()) list.erase(it);
    }

    static void link(Node* parent, Node* child) {
        parent->p_->children.push_back(child);
        child->p_->listed_in.push_back(parent);
        node_registry_bump_epoch();
    }

    static void unlink_at(Node* parent, std::size_t index) {
        Node* child = parent->p_->children[index];
        parent->p_->children.erase(parent->p_->children.begin() + static_cast<long>(index));
        erase_one(child->p_->listed_in, parent);
        node_registry_bump_epoch();
    }

    // Takes the whole children list out of its owner.
    static std::vector<Node*> take_children(Node* owner) {
        std::vector<Node*> children;
        children.swap(owner->p_->children);
        for (Node* child : children)
            erase_one(child->p_->listed_in, owner);
        node_registry_bump_epoch();
        return children;
    }

    // Visits the children of owner in list order, counted once at the start.
    // A hook may destroy nodes or change lists; a child that left the list (or
    // died) meanwhile is skipped, and the walk stops when the owner died.
    // Once anything changed, every remaining child is looked up in the list
    // as it now stands: a hook may have destroyed any later sibling, not only
    // the next one.
    template <typename Visit> static void walk(Node* owner, Visit visit) {
        walk(owner, visit, [](const std::vector<Node*>&, std::size_t) {});
    }
    // As above; `ahead(snapshot, i)` runs before child i is visited as long
    // as no node was linked, unlinked or destroyed since the walk began, so
    // that every later entry of the snapshot is still a live node.
    template <typename Visit, typename Ahead> static void walk(Node* owner, Visit visit, Ahead ahead) {
        const std::vector<Node*> snapshot = owner->p_->children;
        const std::uint64_t start = node_registry_epoch();
        std::uint64_t seen = start;
        std::vector<Node*> live; // sorted, as of `seen`
        for (std::size_t i = 0; i < snapshot.size(); ++i) {
            Node* child = snapshot[i];
            const std::uint64_t now = node_registry_epoch();
            if (now == start) {
                ahead(snapshot, i);
            } else {
                if (now != seen) {
                    if (!node_registry_contains(owner)) return;
                    live = owner->p_->children;
                    std::sort(live.begin(), live.end());
                    seen = now;
                }
                if (!std::binary_search(live.begin(), live.end(), child)) continue;
            }
            visit(child);
        }
    }
};

namespace {

Node* walk_owner(Node* self, Node* walk_node) {
    return walk_node ? walk_node : self;
}

enum class Ancestry { APART, ABOVE, LOOP };

// Where `candidate` sits on the parent chain of `node` (node included). The
// links are the host's to set (set_parent), so the chain may run in a circle;
// one of distinct live nodes is never longer than the number of live nodes.
// A link to a node destroyed meanwhile ends the chain.
Ancestry place_among_ancestors(const Node* node, const Node* candidate) {
    const std::size_t limit = node_registry_size();
    std::size_t steps = 0;
    for (const Node* n = node; n; n = n->get_parent()) {
        if (n == candidate) return Ancestry::ABOVE;
        if (++steps > limit) return Ancestry::LOOP;
        if (n->get_parent() && !node_registry_contains(n->get_parent())) break;
    }
    return Ancestry::APART;
}

} // namespace

Node::Node() : id_(GenId()), p_(new Private) {
    p_->name = "node_" + std::to_string(id_);
    node_registry_add(this);
}

Node::~Node() {
    for (Node* parent : p_->listed_in) {
        auto& list = parent->p_->children;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    for (Node* child : p_->children) {
        Private::erase_one(child->p_->listed_in, this);
        if (child->p_->parent == this) child->p_->parent = nullptr;
    }
    node_registry_remove(this);
    delete p_;
}

// --- traversals -------------------------------------------------------------------

bool Node::init(Renderer* renderer, Node* walk_node) {
    _init(renderer);
    Private::walk(walk_owner(this, walk_node), [&](Node* child) { child->init(renderer, nullptr); });
    return true;
}

bool Node::cleanup(Renderer* renderer, Node* walk_node) {
    Private::walk(walk_owner(this, walk_node), [&](Node* child) { child->cleanup(renderer, nullptr); });
    return _cleanup(renderer);
}

bool Node::update(float time_step, Node* walk_node) {
    _update(time_step);
    Private::walk(walk_owner(this, walk_node), [&](Node* child) { child->update(time_step, nullptr); });
    return true;
}

bool Node::build(Node* walk_node) {
    _build();
    Private::walk(walk_owner(this, walk_node), [&](Node* child) { child->build(nullptr); });
    return true;
}

void Node::render(Renderer* renderer, Node* walk_node) {
    if (p_->render) _render(renderer);
    if (!p_->children_render) return;
    Private::walk(walk_owner(this, walk_node), [&](Node* child) { child->render(renderer, nullptr); });
}

void Node::render_children(Renderer* renderer, Node* walk_node, RenderAhead ahead, void* context) {
    Private::walk(
        walk_owner(this, walk_node), [&](Node* child) { child->render(renderer, nullptr); },
        [&](const std::vector<Node*>& snapshot, std::size_t i) {
            for (std::size_t d = 1; d <= RENDER_LOOKAHEAD && i + d < snapshot.size(); ++d)
                ahead(snapshot[i + d], static_cast<int>(d), context);
        });
}

void Node::prefetch_render_state() const {
    __builtin_prefetch(p_);
}

bool Node::kill(Renderer* renderer, Node* walk_node) {
    Node* owner = walk_owner(this, walk_node);
    for (Node* child : Private::take_children(owner)) {
        // An earlier kill may have destroyed a node listed here twice over.
        if (node_registry_contains(child)) child->kill(renderer, nullptr);
    }
    // Killed already when it was among the walk node's children.
    if (!node_registry_contains(this)) return true;
    return _kill(renderer);
}

bool Node::_init(Renderer*) {
    return true;
}
bool Node::_cleanup(Renderer*) {
    return true;
}
bool Node::_update(float) {
    return true;
}
bool Node::_build() {
    return true;
}
void Node::_render(Renderer*) {}

bool Node::_kill(Renderer*) {
    p_->ref = 0;
    p_->parent = nullptr;
    delete this;
    return true;
}

void Node::set_name(const char* name) {
    if (name) p_->name = name;
}

int Node::get_renderer_id() {
    return p_->renderer_id;
}

void Node::set_renderer_id(int id) {
    p_->renderer_id = id;
}

void Node::set_render_state(bool enabled, Node* walk_node) {
    p_->render = enabled;
    if (!walk_node) return;
    Private::walk(walk_node, [&](Node* child) { child->set_render_state(enabled, child); });
}

void Node::set_children_render_state(bool enabled, Node* walk_node) {
    p_->children_render = enabled;
    if (!walk_node) return;
    Private::walk(walk_node, [&](Node* child) { child->set_children_render_state(enabled, child); });
}

// --- identity and types -------------------------------------------------------------

const char* Node::get_name() const {
    return p_->name.c_str();
}

NODE_TYPE Node::get_type() const {
    return p_->types.back();
}

bool Node::is_type_of(NODE_TYPE type) const {
    return std::find(p_->types.begin(), p_->types.end(), type) != p_->types.end();
}

void Node::set_type(NODE_TYPE type) {
    p_->types.push_back(type);
}

// --- tree --------------------------------------------------------------------------

bool Node::add_child(Node* child) {
    if (!child) {
        LogMgr::get().tracef_warning("Node %s::%d - add_child: null child ignored", get_name(), id_);
        return false;
    }
    const auto& list = p_->children;
    if (std::find(list.begin(), list.end(), child) != list.end()) {
        LogMgr::get().tracef_warning("Node %s::%d - add_child: %s::%d is already a child", get_name(), id_,
                                     child->get_name(), child->get_id());
        return false;
    }
    // A node under itself would be walked, released and killed without end.
    switch (place_among_ancestors(this, child)) {
    case Ancestry::APART:
        break;
    case Ancestry::ABOVE:
        LogMgr::get().tracef_warning("Node %s::%d - add_child: %s::%d is this node or above it", get_name(),
                                     id_, child->get_name(), child->get_id());
        return false;
    case Ancestry::LOOP:
        LogMgr::get().tracef_warning("Node %s::%d - add_child: the parent links above this node form a loop",
                                     get_name(), id_);
        return false;
    }
    child->p_->ref++;
    Private::link(this, child);
    child->p_->parent = this;
    return true;
}

int Node::remove_child(Node* child) {
    if (!child || p_->children.empty()) return -1;
    const auto& list = p_->children;
    const auto it = std::find(list.begin(), list.end(), child);
    if (it != list.end()) {
        Private::unlink_at(this, static_cast<std::size_t>(it - list.begin()));
        child->p_->ref--;
        child->p_->parent = nullptr;
        return child->p_->ref;
    }
    for (Node* c : list) {
        const int count = c->remove_child(child);
        if (count >= 0) return count;
    }
    return -1;
}

Node* Node::get_child(std::uint64_t index) const {
    return index < p_->children.size() ? p_->children[index] : nullptr;
}

std::uint64_t Node::get_num_children() const {
    return p_->children.size();
}

void Node::clear_children_list() {
    Private::take_children(this);
}

Node* Node::find_child(int id, Node* walk_node) const {
    for (Node* child : p_->children)
        if (child->get_id() == id) return child;
    if (!walk_node) return nullptr;
    for (Node* child : walk_node->p_->children)
        if (Node* found = child->find_child(id, child)) return found;
    return nullptr;
}

Node* Node::find_child(const char* name, Node* walk_node) const {
    if (!name) return nullptr;
    for (Node* child : p_->children)
        if (child->p_->name == name) return child;
    if (!walk_node) return nullptr;
    for (Node* child : walk_node->p_->children)
        if (Node* found = child->find_child(name, child)) return found;
    return nullptr;
}

Node* Node::get_parent() const {
    return p_->parent;
}

void Node::set_parent(Node* parent) {
    p_->parent = parent;
}

// --- reference count ------------------------------------------------------------------

int Node::add_ref() {
    return ++p_->ref;
}

int Node::remove_ref() {
    return --p_->ref;
}

void Node::reset_ref() {
    p_->ref = 0;
}

int Node::get_ref() const {
    return p_->ref;
}

int Node::release(Renderer* renderer, Node* walk_node) {
    if (!node_registry_contains(this)) {
        LogMgr::get().tracef_warning("Node::release - node %p was destroyed already",
                                     static_cast<const void*>(this));
        return -1;
    }
    Node* owner = walk_owner(this, walk_node);
    for (Node* child : Private::take_children(owner)) {
        if (!node_registry_contains(child)) continue;
        // A child that survives is no longer in the list: it must not keep
        // pointing at a parent that may be destroyed next.
        if (child->p_->parent == owner) child->p_->parent = nullptr;
        child->release(renderer, nullptr);
    }
    return _release(renderer);
}

int Node::_release(Renderer* renderer) {
    if (!node_registry_contains(this)) {
        LogMgr::get().tracef_warning("Node::_release - node %p was destroyed already",
                                     static_cast<const void*>(this));
        return -1;
    }
    if (--p_->ref > 0) return p_->ref;
    _cleanup(renderer);
    _kill(renderer);
    return 0;
}

// --- host data and flags -----------------------------------------------------------------

int Node::get_layer() const {
    return p_->layer;
}
void Node::set_layer(int layer) {
    p_->layer = layer;
}
void* Node::get_user_data_ptr() const {
    return p_->user_data;
}
void Node::set_user_data_ptr(void* data) {
    p_->user_data = data;
}
bool Node::get_render_state() const {
    return p_->render;
}
bool Node::get_children_render_state() const {
    return p_->children_render;
}

// --- owner thread --------------------------------------------------------------------------

const Thread& Node::get_thread() const {
    return p_->thread;
}
Thread* Node::get_thread_ptr() {
    return &p_->thread;
}
bool Node::check_thread() const {
    return Thread() == p_->thread;
}
void Node::update_thread() {
    p_->thread.update();
}

} // namespace qvk
