#pragma once
// The base of every scene item and resource: identity, node types of the
// class chain, a tree of reference-counted children, render flags and the
// thread that made it.
//
// Ownership: each entry of a children list holds one reference of the child.
// release() releases the children (depth first) and empties the list even when
// the node itself survives, then drops one reference; at zero or below it runs
// _cleanup and _kill. kill() frees whatever the counts say. A node is made with
// new: the base _kill deletes it.
//
// Walk node: a traversal runs its hook on the node it is called on and walks
// the children of the walk node, or of the node itself when that is null; each
// child is walked with a null walk node.

#include "qvk/api.h"
#include "qvk/core/node_type.h"
#include "qvk/core/thread.h"

#include <cstdint>

namespace qvk {

class Renderer;

class QVK_API Node {
public:
    Node();
    // Frees the private record; the children are not released. Links to the
    // node from its parents and children are dropped, so none of them is left
    // pointing at it.
    virtual ~Node();
    // Two nodes sharing one private record would both free it.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // --- virtual operations, in this order for good (subclasses append theirs)
    virtual bool init(Renderer* renderer, Node* walk_node = nullptr);
    virtual bool cleanup(Renderer* renderer, Node* walk_node = nullptr);
    virtual bool update(float time_step, Node* walk_node = nullptr);
    virtual bool build(Node* walk_node = nullptr);
    virtual void render(Renderer* renderer, Node* walk_node = nullptr);
    virtual bool _init(Renderer* renderer);
    virtual bool _cleanup(Renderer* renderer);
    virtual bool _update(float time_step);
    virtual bool _build();
    virtual void _render(Renderer* renderer);
    virtual bool kill(Renderer* renderer, Node* walk_node = nullptr);
    // Count to 0, parent to null, then destroys the node.
    virtual bool _kill(Renderer* renderer);
    // Null is ignored.
    virtual void set_name(const char* name);
    virtual int get_renderer_id();
    virtual void set_renderer_id(int id);
    virtual void set_render_state(bool enabled, Node* walk_node = nullptr);
    virtual void set_children_render_state(bool enabled, Node* walk_node = nullptr);

    // --- identity and types
    int get_id() const { return id_; }
    int getid() const { return id_; }
    const char* get_name() const;
    // The most derived class's number.
    NODE_TYPE get_type() const;
    // True when the number is anywhere in the class chain.
    bool is_type_of(NODE_TYPE type) const;

    // --- tree
    // Appends the child and takes one reference on it. False (and a log line)
    // for null or for a child already in this list: two entries would be
    // released and killed twice.
    bool add_child(Node* child);
    // The new count of the child, -1 when no subtree holds it.
    int remove_child(Node* child);
    Node* get_child(std::uint64_t index) const;
    std::uint64_t get_num_children() const;
    // Empties the list; the children's counts and parent links stay.
    void clear_children_list();
    Node* find_child(int id, Node* walk_node = nullptr) const;
    Node* find_child(const char* name, Node* walk_node = nullptr) const;
    Node* get_parent() const;
    // Only the link; no list changes.
    void set_parent(Node* parent);

    // --- reference count
    int add_ref();
    // Lowers the count; never destroys.
    int remove_ref();
    void reset_ref();
    int get_ref() const;
    // The remaining count, 0 when the node was destroyed, -1 (and a log line)
    // for a node that was destroyed already.
    int release(Renderer* renderer, Node* walk_node = nullptr);
    int _release(Renderer* renderer);

    // --- host data and flags
    int get_layer() const;
    void set_layer(int layer);
    void* get_user_data_ptr() const;
    void set_user_data_ptr(void* data);
    bool get_render_state() const;
    bool get_children_render_state() const;
    // Asks for the line of the private record that a draw reads (flags,
    // parent, children) without waiting for it.
    void prefetch_render_state() const;

    // --- owner thread
    const Thread& get_thread() const;
    Thread* get_thread_ptr();
    bool check_thread() const;
    void update_thread();

protected:
    // Each constructor of the class chain appends its own number.
    void set_type(NODE_TYPE type);

    // How many children ahead of the one being drawn render_children looks.
    static constexpr int RENDER_LOOKAHEAD = 4;
    // Called for a child `distance` places (1 .. RENDER_LOOKAHEAD) after the
    // one about to be drawn; it may read the child, which is alive.
    using RenderAhead = void (*)(Node* child, int distance, void* context);
    // The children walk of render() (same order, same skips of children that
    // left the list meanwhile), with `ahead` run for the next children before
    // each draw while the tree has not changed since the walk began: a
    // subclass asks for the memory their draws will read, so that it arrives
    // while this child draws instead of one wait after another.
    void render_children(Renderer* renderer, Node* walk_node, RenderAhead ahead, void* context);

private:
    struct Private;
    int id_;
    Private* p_;
};

} // namespace qvk
