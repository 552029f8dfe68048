// Textures keep the node's eighteen slots, then their own seventeen in this
// order: outside plug-ins call them by slot.
#include "common/vtable_slots.h"
#include "qvk/gpu/texture.h"

#include <gtest/gtest.h>

using namespace qvk;

namespace {

// The number in each entry is the position an outside plug-in calls, so the table is a binary
// contract. Moving, removing or inserting a virtual function in Texture or its base shifts the
// entries after it; a new one can only go behind image_unbind. Numbering starts at 1, so slot 0 is
// not covered here.
const test::VirtualSlot TEXTURE_SLOTS[] = {
    QVK_VIRTUAL_SLOT(1, Texture, init),
    QVK_VIRTUAL_SLOT(2, Texture, cleanup),
    QVK_VIRTUAL_SLOT(3, Texture, update),
    QVK_VIRTUAL_SLOT(4, Texture, build),
    QVK_VIRTUAL_SLOT(5, Texture, render),
    QVK_VIRTUAL_SLOT(6, Texture, _init),
    QVK_VIRTUAL_SLOT(7, Texture, _cleanup),
    QVK_VIRTUAL_SLOT(8, Texture, _update),
    QVK_VIRTUAL_SLOT(9, Texture, _build),
    QVK_VIRTUAL_SLOT(10, Texture, _render),
    QVK_VIRTUAL_SLOT(11, Texture, kill),
    QVK_VIRTUAL_SLOT(12, Texture, _kill),
    QVK_VIRTUAL_SLOT(13, Texture, set_name),
    QVK_VIRTUAL_SLOT(14, Texture, get_renderer_id),
    QVK_VIRTUAL_SLOT(15, Texture, set_renderer_id),
    QVK_VIRTUAL_SLOT(16, Texture, set_render_state),
    QVK_VIRTUAL_SLOT(17, Texture, set_children_render_state),
    QVK_VIRTUAL_SLOT(18, Texture, load_from_image),
    QVK_VIRTUAL_SLOT(19, Texture, load_cubemap_face_image),
    QVK_VIRTUAL_SLOT(20, Texture, create_1d),
    QVK_VIRTUAL_SLOT(21, Texture, create_2d),
    QVK_VIRTUAL_SLOT(22, Texture, create_2d_array),
    QVK_VIRTUAL_SLOT(23, Texture, create_2d_rectangle),
    QVK_VIRTUAL_SLOT(24, Texture, create_cubemap),
    QVK_VIRTUAL_SLOT(25, Texture, init_color_texture_from_render_target),
    QVK_VIRTUAL_SLOT(26, Texture, init_color_texture_from_render_target_v2),
    QVK_VIRTUAL_SLOT(27, Texture, init_depth_texture_from_render_target),
    QVK_VIRTUAL_SLOT(28, Texture, init_depth_texture_from_render_target_v2),
    QVK_VIRTUAL_SLOT(29, Texture, gpu_memory_update),
    QVK_VIRTUAL_SLOT(30, Texture, bind),
    QVK_VIRTUAL_SLOT(31, Texture, unbind),
    QVK_VIRTUAL_SLOT(32, Texture, activate),
    QVK_VIRTUAL_SLOT(33, Texture, image_bind),
    QVK_VIRTUAL_SLOT(34, Texture, image_unbind),
};

// A subclass's first new virtual function is placed directly behind the slots it inherits, so its
// position reveals how many slots Texture has in total.
struct AfterLast : Texture {
    virtual int after_last() { return 0; }
};

} // namespace

TEST(TextureSlots, EveryOperationSitsInTheSlotOfItsPosition) {
    // The 1 matches the slot number of the table's first entry.
    test::expect_slots_in_order(TEXTURE_SLOTS, 1);
}

TEST(TextureSlots, ASubclassesFirstOperationFollowsImageUnbind) {
    // The last listed slot is 34, so 35 is expected. A virtual function appended to Texture would
    // leave the table's own check passing but push after_last to 36, and this line would notice.
    EXPECT_EQ(test::virtual_slot_field(&AfterLast::after_last), test::expected_slot_field(35));
}
