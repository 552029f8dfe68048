#pragma once
// Network adapters as the system lists them.
#include "qvk/api.h"

#include <array>
#include <cstdint>

namespace qvk::platform {

using HardwareAddress = std::array<std::uint8_t, 6>;

// The six-byte hardware address of the first adapter in the system's list
// that is not a loopback and whose address is not all zeros. False when
// there is none.
QVK_API bool network_first_hardware_address(HardwareAddress* address);

} // namespace qvk::platform
