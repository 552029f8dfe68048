/*
 * Collects a description of the machine and its Linux distribution into one process-wide record.
 * The init call fills it once from uname, the os-release text and the processor list, handing the
 * file texts to two parsers that can also be called on their own. The getter returns a reference
 * without starting the fill, so init has to come first. Sources that cannot be read leave their
 * fields at the defaults.
 */
#include "qvk/platform/system_info.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace qvk::platform {

namespace {

SystemInfo g_info;
// Concurrent first callers of system_info_init wait on this until the record is complete.
std::once_flag g_once;

std::string read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks has no first character to cut from and gives an empty string.
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// os-release values may be quoted with either quote and may escape characters.
std::string unquote(const std::string& value) {
    // Two characters are the least that can form a pair; a lone quote is returned as it stands.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // A backslash is dropped and the character after it kept, so "a\"b" gives a"b. The bound
        // stops the step from reaching the closing quote.
        if (value[i] == '\\' && i + 2 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

// "12.4.1" gives 12, 4, 1; anything that is not a number stops the reading.
void parse_version(const std::string& text, SystemInfo* info) {
    int* parts[] = {&info->os_version_major, &info->os_version_minor, &info->os_version_build};
    const char* cursor = text.c_str();
    // Parts the text lacks keep their earlier value: "24.04" sets 24 and 4 and leaves the build
    // number alone.
    for (int* part : parts) {
        char* end = nullptr;
        const long value = std::strtol(cursor, &end, 10);
        if (end == cursor) return;
        *part = static_cast<int>(value);
        if (*end != '.') return;
        cursor = end + 1;
    }
}

} // namespace

void system_info_parse_os_release(const std::string& text, SystemInfo* info) {
    if (info == nullptr) return;
    std::string name, pretty, version_id;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        // The test for '=' comes first, so an empty line is skipped before line[0] is looked at.
        if (eq == std::string::npos || line[0] == '#') continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = unquote(trim(line.substr(eq + 1)));
        // A key that appears twice takes its last value.
        if (key == "NAME") name = value;
        if (key == "PRETTY_NAME") pretty = value;
        if (key == "VERSION_ID") version_id = value;
    }
    info->os_name = pretty.empty() ? name : pretty;
    parse_version(version_id, info);
}

std::string system_info_parse_cpu_name(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        // The key is padded with blanks before the colon, so it is trimmed before comparing. The
        // first match is returned, as the list repeats the entry for each processor.
        if (colon == std::string::npos || trim(line.substr(0, colon)) != "model name") continue;
        return trim(line.substr(colon + 1));
    }
    return {};
}

bool system_info_init() {
    std::call_once(g_once, [] {
        g_info.platform_name = "Linux";
        utsname names{};
        if (uname(&names) == 0) {
            g_info.sysname = names.sysname;
            g_info.release = names.release;
            g_info.version = names.version;
            g_info.machine = names.machine;
        }
        std::string os_release = read_text("/etc/os-release");
        // Tried when the first file is absent or empty.
        if (os_release.empty()) os_release = read_text("/usr/lib/os-release");
        system_info_parse_os_release(os_release, &g_info);
        g_info.cpu_name = system_info_parse_cpu_name(read_text("/proc/cpuinfo"));
    });
    return true;
}

const SystemInfo& system_info_get() {
    return g_info;
}

} // namespace qvk::platform
