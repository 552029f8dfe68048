// Every scene item and resource keeps the node's virtual order: outside
// plug-ins call these slots, the destructor first.
#include "common/vtable_slots.h"
#include "qvk/core/node.h"
#include "qvk/core/resource.h"

#include <gtest/gtest.h>

#include <array>

using namespace qvk;

namespace {

// The table as a class reaches the operations: a subclass must not move them.
template <typename T> std::array<test::VirtualSlot, 17> node_slots() {
    return {
        QVK_VIRTUAL_SLOT(1, T, init),
        QVK_VIRTUAL_SLOT(2, T, cleanup),
        QVK_VIRTUAL_SLOT(3, T, update),
        QVK_VIRTUAL_SLOT(4, T, build),
        QVK_VIRTUAL_SLOT(5, T, render),
        QVK_VIRTUAL_SLOT(6, T, _init),
        QVK_VIRTUAL_SLOT(7, T, _cleanup),
        QVK_VIRTUAL_SLOT(8, T, _update),
        QVK_VIRTUAL_SLOT(9, T, _build),
        QVK_VIRTUAL_SLOT(10, T, _render),
        QVK_VIRTUAL_SLOT(11, T, kill),
        QVK_VIRTUAL_SLOT(12, T, _kill),
        QVK_VIRTUAL_SLOT(13, T, set_name),
        QVK_VIRTUAL_SLOT(14, T, get_renderer_id),
        QVK_VIRTUAL_SLOT(15, T, set_renderer_id),
        QVK_VIRTUAL_SLOT(16, T, set_render_state),
        QVK_VIRTUAL_SLOT(17, T, set_children_render_state),
    };
}

struct AfterNode : Node {
    virtual int after_last() { return 0; }
};
struct AfterResource : Resource {
    virtual int after_last() { return 0; }
};

} // namespace

TEST(NodeSlots, EveryOperationSitsInTheSlotOfItsPosition) {
    test::expect_slots_in_order(node_slots<Node>(), 1);
    // A resource adds no operation of its own.
    test::expect_slots_in_order(node_slots<Resource>(), 1);
}

TEST(NodeSlots, ASubclassesFirstOperationFollowsSetChildrenRenderState) {
    EXPECT_EQ(test::virtual_slot_field(&AfterNode::after_last), test::expected_slot_field(18));
    EXPECT_EQ(test::virtual_slot_field(&AfterResource::after_last), test::expected_slot_field(18));
}
