// The renderer interface is called by position from renderer plug-ins built on
// their own: every operation must sit in the vtable slot of its position.
#include "common/recording_renderer.h"
#include "common/vtable_slots.h"
#include "qvk/gpu/renderer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

using namespace qvk;

namespace {

using test::expected_slot_field;
using test::virtual_slot_field;

struct Slot {
    int position;
    const char* name;
    std::ptrdiff_t field;
};

const Slot kSlots[] = {
#define QVK_RENDERER_PLUGIN_OP(position, name) {position, #name, virtual_slot_field(&Renderer::name)},
#define QVK_RENDERER_OP(position, result, name, body, ...)                                                   \
    {position, #name, virtual_slot_field(&Renderer::name)},
#include "qvk/gpu/renderer_operations.h"
#undef QVK_RENDERER_OP
#undef QVK_RENDERER_PLUGIN_OP
};

// A class that adds one virtual operation after the interface's.
struct AfterLast : test::RecordingRendererBase {
    virtual int after_last() { return 0; }
};

} // namespace

TEST(RendererSlots, TableListsPositions1To633InOrder) {
    ASSERT_EQ(std::size(kSlots), 633u);
    for (std::size_t i = 0; i < std::size(kSlots); ++i)
        EXPECT_EQ(kSlots[i].position, static_cast<int>(i) + 1) << kSlots[i].name;
}

TEST(RendererSlots, EveryOperationSitsInTheSlotOfItsPosition) {
    for (const Slot& slot : kSlots) {
        EXPECT_EQ(slot.field & 1, 1) << slot.name << " is not virtual";
        EXPECT_EQ(slot.field, expected_slot_field(slot.position))
            << slot.name << " (position " << slot.position << ")";
    }
}

TEST(RendererSlots, PluginOperationsComeFirstAndNothingFollowsPosition633) {
    EXPECT_EQ(virtual_slot_field(&Plugin::stop), expected_slot_field(8));
    EXPECT_EQ(virtual_slot_field(&Renderer::start_v2), expected_slot_field(9));
    // A subclass's first own operation takes position 634.
    EXPECT_EQ(virtual_slot_field(&AfterLast::after_last), expected_slot_field(634));
}
