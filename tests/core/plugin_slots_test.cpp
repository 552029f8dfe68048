// Plug-ins built on their own call the base's operations by vtable slot: the
// destructor first, then these eight, and a subclass's own after them.
#include "common/vtable_slots.h"
#include "qvk/core/plugin.h"

#include <gtest/gtest.h>

using namespace qvk;

namespace {

const test::VirtualSlot PLUGIN_SLOTS[] = {
    QVK_VIRTUAL_SLOT(1, Plugin, tracef),       QVK_VIRTUAL_SLOT(2, Plugin, tracef_warning),
    QVK_VIRTUAL_SLOT(3, Plugin, tracef_error), QVK_VIRTUAL_SLOT(4, Plugin, tracef_debug),
    QVK_VIRTUAL_SLOT(5, Plugin, initialize),   QVK_VIRTUAL_SLOT(6, Plugin, terminate),
    QVK_VIRTUAL_SLOT(7, Plugin, start),        QVK_VIRTUAL_SLOT(8, Plugin, stop),
};

struct AfterLast : Plugin {
    virtual int after_last() { return 0; }
};

} // namespace

TEST(PluginSlots, EveryOperationSitsInTheSlotOfItsPosition) {
    test::expect_slots_in_order(PLUGIN_SLOTS, 1);
}

TEST(PluginSlots, ASubclassesFirstOperationFollowsStop) {
    EXPECT_EQ(test::virtual_slot_field(&AfterLast::after_last), test::expected_slot_field(9));
}
