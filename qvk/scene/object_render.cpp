// Object and Mesh: the children walk of a draw, with the memory of the next
// children asked for ahead.
//
// A scene of many small meshes pays, per mesh, one cache miss for each block
// its draw reads (the node's records, the tripod, the material list, the
// geometry store and its subsets), one after the other: each address is
// known only once the block holding it has arrived. Walking the children,
// the blocks of the next ones are asked for a few draws early, one level of
// indirection per draw, so that they are in the cache when their turn comes.
#include "qvk/geometry/geometry_core.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/object.h"
#include "qvk/scene/object_private.h"

#include <cstddef>
#include <typeinfo>

namespace qvk {

namespace {

void prefetch_span(const void* first, const void* end) {
    const char* a = static_cast<const char*>(first);
    const char* b = static_cast<const char*>(end);
    for (const char* p = a; p < b; p += 64)
        __builtin_prefetch(p);
    if (b > a) __builtin_prefetch(b - 1);
}

// Whether a child's class is an Object or a Mesh, found once per class: the
// children of one parent are mostly of one class, and dynamic casts for
// every child and stage would cost a good part of what the prefetch saves.
struct ClassMemo {
    const std::type_info* type = nullptr;
    bool object = false;
    bool mesh = false;

    void learn(Node* child) {
        const std::type_info* t = &typeid(*child);
        if (t == type) return;
        type = t;
        object = dynamic_cast<Object*>(child) != nullptr;
        mesh = dynamic_cast<Mesh*>(child) != nullptr;
    }
};

// The farthest child is only asked for (its class is not known before its
// first line arrives); each nearer one takes the next stage.
void render_ahead(Node* child, int distance, void* context) {
    if (distance >= 4) {
        __builtin_prefetch(child);
        return;
    }
    auto& memo = *static_cast<ClassMemo*>(context);
    memo.learn(child);
    const int stage = 3 - distance;
    if (memo.mesh)
        static_cast<const Mesh*>(child)->prefetch_render_blocks(stage);
    else if (memo.object)
        static_cast<const Object*>(child)->prefetch_render_blocks(stage);
    else if (stage == 0)
        child->prefetch_render_state();
}

} // namespace

void Object::render(Renderer* renderer, Node* walk_node) {
    if (get_render_state()) _render(renderer);
    if (!get_children_render_state()) return;
    static_assert(RENDER_LOOKAHEAD == 4, "render_ahead has one stage per look-ahead distance");
    ClassMemo memo;
    render_children(renderer, walk_node, &render_ahead, &memo);
}

void Object::prefetch_render_blocks(int stage) const {
    switch (stage) {
    case 0:
        __builtin_prefetch(&p_);
        prefetch_render_state();
        break;
    case 1:
        prefetch_span(p_, &p_->absolute_transform + 1);
        break;
    case 2:
        p_->tripod.prefetch_transform();
        if (!p_->materials.empty()) __builtin_prefetch(p_->materials.data());
        break;
    default:
        break;
    }
}

void Mesh::prefetch_render_blocks(int stage) const {
    Object::prefetch_render_blocks(stage);
    switch (stage) {
    case 0:
        __builtin_prefetch(&data_);
        break;
    // The store is many lines: asked for in one go they would fill the
    // queue of outstanding misses and stall the asks after them, so its
    // halves go in two draws.
    case 1:
        if (data_) prefetch_span(data_, reinterpret_cast<const char*>(data_) + sizeof(MeshData) / 2);
        break;
    case 2:
        if (!data_) break;
        prefetch_span(reinterpret_cast<const char*>(data_) + sizeof(MeshData) / 2, data_ + 1);
        if (data_->get_subsets()) __builtin_prefetch(data_->get_subsets());
        break;
    default:
        break;
    }
}

} // namespace qvk
