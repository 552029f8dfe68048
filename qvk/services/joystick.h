#pragma once
// joystick_data: one joystick's state as the host fills it;
// nothing in the library reads it, and the meaning of each field is the
// host's.
#include "qvk/api.h"

#include <cstddef>
#include <cstdint>

namespace qvk {

struct QVK_API joystick_data {
    std::int32_t values[38] = {};
    std::uint64_t extra = 0;

    joystick_data() { values[1] = -1; }
};

static_assert(sizeof(joystick_data) == 160);
static_assert(offsetof(joystick_data, extra) == 152);

} // namespace qvk
