#pragma once
// A render window and the parameters for creating its rendering context. The
// host owns the native window; the renderer only borrows it.

#include "qvk/api.h"

#include <cstdint>

namespace qvk {

// The host's native window handle: an X11 Window here (0 = none, an off-screen
// window).
using NativeWindowHandle = unsigned long;

struct QVK_API RenderWindowData {
    std::uint64_t reserved0 = 0;
    std::uint64_t reserved1 = 0;
    // The ADDRESS of the host's handle, so that a host that re-creates its
    // window keeps the renderer pointed at the live one. Null: off-screen.
    const NativeWindowHandle* native_window = nullptr;
    int width = 0;
    int height = 0;
    // Wanted API version; the window's copy holds the version obtained.
    int major_version = 2;
    int minor_version = 1;
    bool core_profile = false;
    bool debug_context = false;
    bool forward_compatible = false;
    bool no_error = false;
    bool robust_access = false;
    bool release_behavior_none = false;
    bool reserved_flag0 = true;
    bool reserved_flag1 = true;
    bool reserved_flag2 = false;
    bool reserved_flag3 = false;
    bool reserved_flag4 = false;
    int reserved_int0 = 0;
    int reserved_int1 = 0;
    int depth_bits = 24;
    int stencil_bits = 8;
    int color_bits = 32;
    bool use_existing_pixel_format = false;
    // "Off", "2X MSAA", "4X MSAA" or "8X MSAA"; any other text means none.
    char multisampling[64] = "Off";
};

class QVK_API RenderWindow {
public:
    RenderWindow();
    virtual ~RenderWindow();
    RenderWindow(const RenderWindow&) = default;
    RenderWindow& operator=(const RenderWindow&) = default;

    int getid() const { return id; }
    int get_width() const { return data.width; }
    int get_height() const { return data.height; }
    void update_size(int width, int height);
    bool is_size_valid() const { return data.width > 0 && data.height > 0; }

    void* getrdata() const { return rdata; }
    void setrdata(void* value) { rdata = value; }
    bool check_GL_ATI_meminfo() const { return meminfo; }

    RenderWindowData data;
    char text[128] = {};
    // The renderer's context record; the renderer creates and frees it.
    void* rdata = nullptr;
    bool core_profile = false;
    bool meminfo = false;
    bool has_context = false;
    void* device_context = nullptr;
    NativeWindowHandle native_window = 0;
    void* saved_device_context = nullptr;
    int id = 0;
};

} // namespace qvk
