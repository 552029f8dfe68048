#pragma once
// What machine and operating system the library runs on: read once per
// process from uname, /etc/os-release and /proc/cpuinfo.
#include "qvk/api.h"

#include <string>

namespace qvk::platform {

struct SystemInfo {
    std::string platform_name; // "Linux"
    std::string os_name;       // PRETTY_NAME of os-release, else NAME
    int os_version_major = 0;  // VERSION_ID "12.4" gives 12, 4
    int os_version_minor = 0;
    int os_version_build = 0;
    // uname fields
    std::string sysname;
    std::string release;
    std::string version;
    std::string machine;
    std::string cpu_name; // first "model name" of /proc/cpuinfo
};

// Fills the process-wide record on the first call; later calls return at once.
QVK_API bool system_info_init();
// The record; empty until system_info_init has run.
QVK_API const SystemInfo& system_info_get();

// The parsers behind it, taking the files' text.
QVK_API void system_info_parse_os_release(const std::string& text, SystemInfo* info);
QVK_API std::string system_info_parse_cpu_name(const std::string& text);

} // namespace qvk::platform
