/*
 * Walks the interface list of getifaddrs and copies out the first link-layer address that passes
 * the checks in usable.
 */
#include "qvk/platform/network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace qvk::platform {

namespace {

// Writes to address only when the entry passes, so a rejected entry leaves it untouched.
bool usable(const ifaddrs& entry, HardwareAddress* address) {
    if (entry.ifa_addr == nullptr || entry.ifa_addr->sa_family != AF_PACKET) return false;
    if ((entry.ifa_flags & IFF_LOOPBACK) != 0) return false;
    sockaddr_ll link{};
    // Copied instead of cast, so reading the fields does not depend on the alignment of the list's
    // memory.
    std::memcpy(&link, entry.ifa_addr, sizeof link);
    // Link types with longer or shorter addresses are skipped; the copy below needs exactly six
    // bytes.
    if (link.sll_halen != address->size()) return false;
    HardwareAddress bytes{};
    std::copy_n(link.sll_addr, bytes.size(), bytes.begin());
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) return false;
    *address = bytes;
    return true;
}

} // namespace

bool network_first_hardware_address(HardwareAddress* address) {
    if (address == nullptr) return false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next)
        found = usable(*entry, address);
    freeifaddrs(list);
    return found;
}

} // namespace qvk::platform
