#pragma once
// Vtable slots of virtual operations under the Itanium C++ ABI, for the
// interfaces whose virtual order is fixed because outside plug-ins call
// them by slot.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <span>

namespace qvk::test {

// A pointer to a virtual member function holds 1 + the byte offset of its
// slot in the vtable (and a this-adjustment).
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

struct VirtualSlot {
    int position;
    const char* name;
    std::ptrdiff_t field;
};

// One row of a slot table: the operation as the class at hand reaches it.
#define QVK_VIRTUAL_SLOT(position, cls, name)                                                                \
    ::qvk::test::VirtualSlot {                                                                               \
        position, #name, ::qvk::test::virtual_slot_field(&cls::name)                                         \
    }

// The table lists positions first, first + 1, ... in order, and each
// operation is virtual and sits in the slot of its position.
inline void expect_slots_in_order(std::span<const VirtualSlot> slots, int first) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const VirtualSlot& slot = slots[i];
        EXPECT_EQ(slot.position, first + static_cast<int>(i)) << slot.name << ": the table skips a position";
        EXPECT_EQ(slot.field & 1, 1) << slot.name << " is not virtual";
        EXPECT_EQ(slot.field, expected_slot_field(slot.position))
            << slot.name << " (position " << slot.position << ")";
    }
}

} // namespace qvk::test
