#pragma once
// What machine the host runs on: platform and OS, the processor with the
// load of each core, the first network adapter and the screen size. State is
// process-wide and filled once; nothing here locks (the CPU-usage calls come
// from one thread at a time).
#include "qvk/api.h"

#include <cstddef>
#include <cstdint>

// Values of get_platform_type.
#define QVK_PLATFORM_TYPE_WINDOWS 1
#define QVK_PLATFORM_TYPE_LINUX 2
#define QVK_PLATFORM_TYPE QVK_PLATFORM_TYPE_LINUX

namespace qvk::utils {

// --- Platform and OS ---------------------------------------------------------
// The OS getters fill the record first (init_platform_information).

// Always true. The first call reads the OS record and the application
// directory; later calls return at once.
QVK_API bool init_platform_information();
// Always true; reads the OS record once (the name keeps the historic form).
QVK_API bool _detect_windows_version();
// "Linux"; empty until init_platform_information has run (this getter does not run it).
QVK_API const char* get_platform_name();
// The distribution's pretty name, e.g. "Debian GNU/Linux 12 (bookworm)".
QVK_API const char* get_os_name();
// From the distribution's VERSION_ID ("12.4" gives 12 and 4).
QVK_API int get_os_version_major();
QVK_API int get_os_version_minor();
QVK_API int get_os_version_build();
// Empty texts.
QVK_API const char* get_os_codename();
QVK_API const char* get_osx_codename();
QVK_API const char* get_osx_kern_osrelease();
// The uname fields.
QVK_API const char* get_linux_machine();
QVK_API const char* get_linux_release();
QVK_API const char* get_linux_sysname();
QVK_API const char* get_linux_version();
// QVK_PLATFORM_TYPE, for both.
QVK_API int get_platform_type();
QVK_API int get_platform_id();
QVK_API int get_platform_bitness();
// is_64_bit_app: qvk/core/app_info.h.

// --- Processor ---------------------------------------------------------------

// The processor's model name; `out` holds at least 128 bytes: at most 127
// characters and a zero are written. False, `out` untouched, when unknown.
QVK_API bool get_cpu_name(char* out);

// Per-core load between two updates. init takes the counts and the first
// sample; each update compares with the sample before it, so the first update
// reports the load since init. A core with no tick between two samples keeps
// its previous figure.
QVK_API bool win32_cpu_usage_init();
QVK_API void win32_cpu_usage_update();
// 0 before a successful init and after cleanup.
QVK_API std::uint64_t win32_cpu_usage_get_core_count();
QVK_API std::uint64_t win32_cpu_usage_get_physical_core_count();
// Percent 0..100; -1 for an index not below the core count or without init.
QVK_API float win32_cpu_usage_get_core_usage(std::uint64_t index);
QVK_API void win32_cpu_usage_cleanup();

// --- Network and screen ------------------------------------------------------

// Room one address takes in get_mac_address's buffer, terminator included.
inline constexpr std::size_t mac_address_capacity = 18;
// Appends the first adapter's hardware address as "00:1A:2B:3C:4D:5E" (17
// characters and a zero) to the terminated text in `out`. False, `out`
// untouched, when the text and an address do not fit in `capacity`, when `out`
// holds no terminator within it, or when no adapter has an address.
QVK_API bool get_mac_address(char* out, std::size_t capacity);
// The X screen's size; false, nothing written, without a display or when
// either pointer is null.
QVK_API bool get_desktop_resolution(int* width, int* height);

} // namespace qvk::utils
