#pragma once
// Graphics hardware and the graphics interfaces this machine offers.
#include "qvk/api.h"

namespace qvk::utils {

// The maker's name for a PCI vendor id; "unknown" for any other id.
QVK_API const char* get_vendor_name(int pci_vendor_id);

// Whether the system library of each interface can be loaded (it is
// unloaded again at once). Direct3D 12 does not exist here: always false.
QVK_API bool check_d3d12_support();
QVK_API bool check_opencl_dylib();
QVK_API bool check_vulkan_support();
// Makes a throw-away headless OpenGL context on a thread of its own, so the
// caller's current context stays current, and reads its version. Either
// pointer may be null; false when no context could be made current.
QVK_API bool check_opengl_support(int* major, int* minor);

} // namespace qvk::utils
