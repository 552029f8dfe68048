/*
 * Answers questions about the machine from platform records, and keeps the per-core load between
 * calls. Most OS getters go through one helper that fills the record before reading it, so they
 * work in any order. The load functions share one state and do need an order: init takes the
 * baseline, each update measures against the previous sample and replaces it, and cleanup returns
 * to the start. The address and screen queries ask the platform anew at each call.
 */
#include "qvk/utils/system_info.h"

#include "qvk/platform/cpu_load.h"
#include "qvk/platform/network.h"
#include "qvk/platform/system_info.h"
#include "qvk/platform/x11_screen.h"
#include "qvk/utils/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qvk::utils {

namespace {

// Calling init before each read lets a getter be the first call into this code. The texts handed
// out point into the platform's record, not into copies.
const platform::SystemInfo& record() {
    platform::system_info_init();
    return platform::system_info_get();
}

bool g_platform_information = false;

// --- per-core load state
struct CpuUsage {
    // `previous` and `load` run in parallel: load[i] belongs to the core whose number is
    // previous[i].cpu. That number can differ from i when core numbers have gaps.
    bool initialised = false;
    std::uint64_t logical = 0;
    std::uint64_t physical = 0;
    std::vector<platform::CpuTimes> previous;
    std::vector<float> load;
};

CpuUsage g_cpu;

} // namespace

// --- Platform and OS -------------------------------------------------------------------

bool init_platform_information() {
    // The results of the two calls below are not looked at, so the flag is set and true returned
    // even when the OS record could not be read.
    if (g_platform_information) return true;
    _detect_windows_version();
    get_app_directory();
    g_platform_information = true;
    return true;
}

bool _detect_windows_version() {
    return platform::system_info_init();
}

const char* get_platform_name() {
    return platform::system_info_get().platform_name.c_str();
}

const char* get_os_name() {
    return record().os_name.c_str();
}
int get_os_version_major() {
    return record().os_version_major;
}
int get_os_version_minor() {
    return record().os_version_minor;
}
int get_os_version_build() {
    return record().os_version_build;
}

const char* get_os_codename() {
    return "";
}
const char* get_osx_codename() {
    return "";
}
const char* get_osx_kern_osrelease() {
    return "";
}

const char* get_linux_machine() {
    return record().machine.c_str();
}
const char* get_linux_release() {
    return record().release.c_str();
}
const char* get_linux_sysname() {
    return record().sysname.c_str();
}
const char* get_linux_version() {
    return record().version.c_str();
}

int get_platform_type() {
    return QVK_PLATFORM_TYPE;
}
int get_platform_id() {
    return QVK_PLATFORM_TYPE;
}
// This is the pointer width of the build, 64 for 8-byte pointers, so a 32-bit program on a 64-bit
// machine gets 32.
int get_platform_bitness() {
    return static_cast<int>(sizeof(void*) * 8);
}

// --- Processor ---------------------------------------------------------------------------

bool get_cpu_name(char* out) {
    if (out == nullptr) return false;
    const std::string& name = record().cpu_name;
    if (name.empty()) return false;
    // A name of 200 characters is cut to 127, with the zero at out[127], the last byte of the 128
    // the caller provides.
    const std::size_t length = std::min<std::size_t>(name.size(), 127);
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
    return true;
}

bool win32_cpu_usage_init() {
    // A repeated init keeps the running baseline and the counts; only cleanup followed by init
    // counts the cores again.
    if (g_cpu.initialised) return true;
    std::vector<platform::CpuTimes> sample = platform::cpu_times_read();
    // The sample is held locally until it is known to be usable, so a failed init leaves the state
    // as it was and can be tried again.
    if (sample.empty()) return false;
    // The count is taken before the sample is moved away below.
    g_cpu.logical = sample.size();
    g_cpu.physical = platform::cpu_physical_core_count();
    if (g_cpu.physical == 0) g_cpu.physical = g_cpu.logical; // no topology: count each core once
    g_cpu.previous = std::move(sample);
    g_cpu.load.assign(g_cpu.logical, 0.0f);
    g_cpu.initialised = true;
    return true;
}

void win32_cpu_usage_update() {
    if (!g_cpu.initialised) return;
    // An empty sample matches no core, so all figures and baselines stay as they are.
    const std::vector<platform::CpuTimes> sample = platform::cpu_times_read();
    // Cores are matched by number: one going offline drops out of the file.
    for (std::size_t i = 0; i < g_cpu.previous.size(); ++i) {
        // A reference, so that the assignment below moves the stored baseline and not a copy.
        platform::CpuTimes& before = g_cpu.previous[i];
        for (const platform::CpuTimes& now : sample) {
            if (now.cpu != before.cpu) continue;
            // The old figure is passed in as the answer for a core without ticks. The baseline
            // must move only after this, or the core would be compared with itself.
            g_cpu.load[i] = platform::cpu_load_between(before, now, g_cpu.load[i]);
            before = now;
            break;
        }
    }
}

std::uint64_t win32_cpu_usage_get_core_count() {
    return g_cpu.initialised ? g_cpu.logical : 0;
}

std::uint64_t win32_cpu_usage_get_physical_core_count() {
    return g_cpu.initialised ? g_cpu.physical : 0;
}

float win32_cpu_usage_get_core_usage(std::uint64_t index) {
    // The -1 lies outside 0..100, so an idle core at 0 can be told from a missing one.
    if (!g_cpu.initialised || index >= g_cpu.load.size()) return -1.0f;
    return g_cpu.load[index];
}

void win32_cpu_usage_cleanup() {
    g_cpu = CpuUsage{};
}

// --- Network and screen ----------------------------------------------------------------

bool get_mac_address(char* out, std::size_t capacity) {
    if (out == nullptr) return false;
    // The caller's text stays in front: a text without a terminator inside
    // `capacity`, or no room behind it for a whole address, leaves it untouched.
    const std::size_t held = strnlen(out, capacity);
    // `held` equals `capacity` when no terminator was found. With a capacity of 32, a text of 14
    // leaves 18 bytes and fits, while one of 15 leaves 17 and is refused.
    if (held == capacity || capacity - held < mac_address_capacity) return false;
    platform::HardwareAddress address{};
    // The address is read into a local first, so a failure here also leaves the caller's text
    // alone.
    if (!platform::network_first_hardware_address(&address)) return false;
    std::snprintf(out + held, capacity - held, "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1],
                  address[2], address[3], address[4], address[5]);
    return true;
}

bool get_desktop_resolution(int* width, int* height) {
    return platform::x11_screen_size(width, height);
}

} // namespace qvk::utils
