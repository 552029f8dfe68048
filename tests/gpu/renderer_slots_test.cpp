// The renderer interface is called by position from renderer plug-ins built on
// their own: every operation must sit in the vtable slot of its position.
#include "common/recording_renderer.h"
#include "qvk/gpu/renderer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>

using namespace qvk;

namespace {

// Under the Itanium C++ ABI a pointer to a virtual member function holds
// 1 + the byte offset of its slot in the vtable (and a this-adjustment).
template <typename F> std::ptrdiff_t virtual_slot_field(F member) {
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "not an Itanium member pointer");
    std::ptrdiff_t raw[2];
    std::memcpy(raw, &member, sizeof(raw));
    return raw[0];
}

// Position 0 is the destructor, which takes two slots (complete and deleting),
// so position p >= 1 sits in slot p + 1.
constexpr std::ptrdiff_t expected_slot_field(int position) {
    return 1 + (position + 1) * static_cast<std::ptrdiff_t>(sizeof(void*));
}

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
