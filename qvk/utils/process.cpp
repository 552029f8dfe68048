/*
 * Starts child processes and tracks them by id in a table under one lock; an id not in the table
 * is answered with false. An entry lives from process_create to process_close. Once a poll finds
 * the child no longer running, the entry is marked ended and its id is not polled again. Closing
 * forgets a child without waiting for it.
 */
#include "qvk/utils/process.h"

#include "qvk/core/text_encoding.h"
#include "qvk/platform/process_spawn.h"
#include "qvk/utils/command_line.h"

#include <cwchar>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qvk::utils {

namespace {

struct ProcessEntry {
    bool ended = false; // reaped: the id may belong to another process now
};

std::mutex g_lock;
std::unordered_map<std::uint32_t, ProcessEntry> g_processes;

} // namespace

bool process_create(const char* command_line, std::uint32_t* pid) {
    if (command_line == nullptr || pid == nullptr) return false;
    std::uint32_t child = 0;
    if (!platform::process_spawn(command_line_split(command_line, true), nullptr, &child)) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    // Assigned rather than inserted: the system may reuse the id of an ended child whose entry was
    // never closed, and the old mark must go.
    g_processes[child] = ProcessEntry{};
    *pid = child;
    return true;
}

bool process_create_w(const wchar_t* command_line, std::uint32_t* pid) {
    if (command_line == nullptr) return false;
    // Each wide character takes at most four UTF-8 bytes.
    std::string narrow(std::wcslen(command_line) * 4 + 1, '\0');
    widechar_to_utf8(command_line, narrow.data(), narrow.size());
    return process_create(narrow.c_str(), pid);
}

bool process_is_running(std::uint32_t pid) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = g_processes.find(pid);
    if (it == g_processes.end()) return false;
    if (it->second.ended) return false;
    if (platform::process_poll(pid, nullptr) == platform::PROCESS_STATE_RUNNING) return true;
    it->second.ended = true;
    return false;
}

bool process_close(std::uint32_t pid) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = g_processes.find(pid);
    if (it == g_processes.end()) return false;
    // `ended` comes first, as a reused id would poll a stranger.
    if (!it->second.ended && platform::process_poll(pid, nullptr) == platform::PROCESS_STATE_RUNNING)
        platform::process_reap_later(pid);
    g_processes.erase(it);
    return true;
}

} // namespace qvk::utils
