// The resource managers keep the base's virtual order: the destructor, then
// these six, and a manager's own operations after them.
#include "common/vtable_slots.h"
#include "qvk/core/resource_mgr.h"

#include <gtest/gtest.h>

using namespace qvk;

namespace {

const test::VirtualSlot RESOURCE_MGR_SLOTS[] = {
    QVK_VIRTUAL_SLOT(1, ResourceMgr, start),
    QVK_VIRTUAL_SLOT(2, ResourceMgr, stop),
    QVK_VIRTUAL_SLOT(3, ResourceMgr, release_resource),
    QVK_VIRTUAL_SLOT(4, ResourceMgr, release_all_resources),
    QVK_VIRTUAL_SLOT(5, ResourceMgr, kill_resource),
    QVK_VIRTUAL_SLOT(6, ResourceMgr, kill_all_resources),
};

struct AfterLast : ResourceMgr {
    virtual int after_last() { return 0; }
};

} // namespace

TEST(ResourceMgrSlots, EveryOperationSitsInTheSlotOfItsPosition) {
    test::expect_slots_in_order(RESOURCE_MGR_SLOTS, 1);
}

TEST(ResourceMgrSlots, ASubclassesFirstOperationFollowsKillAllResources) {
    EXPECT_EQ(test::virtual_slot_field(&AfterLast::after_last), test::expected_slot_field(7));
}
