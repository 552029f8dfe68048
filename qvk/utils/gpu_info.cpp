/*
 * Answers questions about graphics support through a table lookup, trial loads of system libraries
 * and a trial OpenGL context. A library check proves only that the loader could open the file, not
 * that a device works behind it. check_opengl_support goes further: on a new thread probe_gl opens
 * a context, makes it current, reads the version text and takes everything down again, and the
 * result is used after the join. No result is kept, so each call probes anew.
 */
#include "qvk/utils/gpu_info.h"

#include "qvk/platform/dynamic_library.h"
#include "qvk/platform/egl_context.h"

#include <cstdlib>
#include <system_error>
#include <thread>

namespace qvk::utils {

namespace {

struct VendorName {
    int id;
    const char* name;
};

// Searched from the top, so the order has no effect while the ids stay distinct; one name may
// stand under several ids, as XFX does.
constexpr VendorName vendor_names[] = {
    {0x1002, "AMD"},
    {0x1014, "IBM"},
    {0x1019, "Elitegroup CS"},
    {0x1025, "Acer"},
    {0x1028, "Dell"},
    {0x102B, "Matrox"},
    {0x103C, "Hewlett-Packard"},
    {0x1043, "ASUS"},
    {0x105B, "Foxconn"},
    {0x107D, "Leadtek"},
    {0x1092, "Diamond Multimedia"},
    {0x10B0, "Gainward"},
    {0x10DE, "NVIDIA"},
    {0x144D, "Samsung"},
    {0x1458, "Gigabyte"},
    {0x1462, "MSI"},
    {0x148C, "PowerColor"},
    {0x14E4, "Broadcom"},
    {0x1545, "VisionTek"},
    {0x1569, "Palit"},
    {0x1682, "XFX"},
    {0x16F3, "Jetway"},
    {0x172F, "Sparkle"},
    {0x174B, "Sapphire / PC Partner"},
    {0x1771, "Inno3D"},
    {0x17AF, "HIS"},
    {0x1849, "ASRock"},
    {0x18BC, "GeCube"},
    {0x196D, "Club3D"},
    {0x196E, "PNY"},
    {0x19DA, "Zotac"},
    {0x1B4C, "GALAX"},
    {0x1DA2, "Sapphire"},
    {0x1DE4, "Raspberry Pi"},
    {0x1EAE, "XFX"},
    {0x1ED3, "Yeston"},
    {0x1ED5, "Moore Threads"},
    {0x1EF7, "Gunnir"},
    {0x3842, "EVGA"},
    {0x4C54, "Lisuan"},
    {0x5143, "Qualcomm"},
    {0x5333, "S3 Graphics"},
    {0x7377, "Colorful"},
    {0x8086, "Intel"},
};

bool library_loads(const char* file) {
    void* handle = platform::library_open(file);
    if (handle == nullptr) return false;
    platform::library_close(handle);
    return true;
}

struct GlVersion {
    bool current = false;
    int major = 0;
    int minor = 0;
};

// "4.5 (Compatibility Profile) Mesa ..." or "OpenGL ES 3.2 ...": the first
// number pair in the text.
void parse_gl_version(const char* text, GlVersion* version) {
    // A null text leaves the version at 0.0.
    if (text == nullptr) return;
    while (*text != '\0' && (*text < '0' || *text > '9'))
        ++text;
    char* end = nullptr;
    version->major = static_cast<int>(std::strtol(text, &end, 10));
    // strtol stops at the first character after the number: "4.5 (Core" gives major 4 with end on
    // the dot, then minor 5. Without a dot the minor stays 0.
    if (end != nullptr && *end == '.') version->minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
}

GlVersion probe_gl() {
    GlVersion version;
    platform::EglSurfaceRequest surface;
    platform::EglContext* context = platform::egl_context_open(surface);
    if (context == nullptr) return version;
    if (platform::egl_context_create_gl(context, platform::EglGlRequest{}, nullptr) &&
        platform::egl_context_make_current(context, true)) {
        // Set before the version is read, so a current context counts as support even when no
        // version text can be had.
        version.current = true;
        using GetString = const unsigned char* (*)(unsigned int);
        constexpr unsigned int gl_version = 0x1F02;
        auto get_string = reinterpret_cast<GetString>(platform::egl_get_proc_address("glGetString"));
        if (get_string != nullptr)
            parse_gl_version(reinterpret_cast<const char*>(get_string(gl_version)), &version);
        // EGL puts off destroying a context that is still current, so it is released before the
        // close.
        platform::egl_context_make_current(context, false);
    }
    platform::egl_context_close(context);
    return version;
}

} // namespace

const char* get_vendor_name(int pci_vendor_id) {
    for (const VendorName& vendor : vendor_names)
        if (vendor.id == pci_vendor_id) return vendor.name;
    return "unknown";
}

bool check_d3d12_support() {
    return false;
}

bool check_opencl_dylib() {
    return library_loads("libOpenCL.so.1");
}

bool check_vulkan_support() {
    return library_loads("libvulkan.so.1");
}

bool check_opengl_support(int* major, int* minor) {
    GlVersion version;
    try {
        // Capturing the local by reference holds because the join comes before any read of it.
        std::thread prober([&version] { version = probe_gl(); });
        prober.join();
    } catch (const std::system_error&) {
        return false; // no thread to spare
    }
    if (!version.current) return false;
    if (major != nullptr) *major = version.major;
    if (minor != nullptr) *minor = version.minor;
    return true;
}

} // namespace qvk::utils
