#pragma once
// Child processes started from an argument vector (never through a shell),
// with the standard streams on /dev/null and no other descriptor inherited.
// Children are reaped by polling with WNOHANG: the library installs no
// SIGCHLD handler, so the host's own handling stays untouched.
#include "qvk/api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvk::platform {

enum PROCESS_STATE : std::int32_t {
    PROCESS_STATE_RUNNING = 0,
    PROCESS_STATE_ENDED = 1, // reaped now, or no longer our child
};

// argv[0] is looked up along PATH when it holds no '/'. `directory` (may be
// null or empty) becomes the child's working directory. False when the
// vector is empty or the program cannot be started.
QVK_API bool process_spawn(const std::vector<std::string>& argv, const char* directory, std::uint32_t* pid);

// Looks at the child without blocking; reaps it when it has ended. A failed
// look other than "not our child" counts as running. `exit_code` (may be null)
// receives the exit status when the child was reaped here, or 128 plus the
// signal that ended it; it is left alone otherwise.
QVK_API PROCESS_STATE process_poll(std::uint32_t pid, int* exit_code);
// Polls until the child ends or `timeout_ms` passed.
QVK_API PROCESS_STATE process_wait(std::uint32_t pid, std::uint32_t timeout_ms, int* exit_code);

// Hands a child that nobody watches any more to the reaper: every later
// process_reap_pending (called by process_spawn and process_poll too) reaps
// those that have ended, so none stays a zombie.
QVK_API void process_reap_later(std::uint32_t pid);
QVK_API void process_reap_pending();

// The program process_spawn would start for `file` run in `directory`: a path
// with a '/' is taken relative to the directory; a bare name is looked for in
// the directory, then along PATH. The path comes back absolute; empty when it
// is not an executable file.
QVK_API std::string process_find_executable(const char* file, const char* directory);

// The calling process's id; a forked child answers its own.
QVK_API std::uint32_t process_current_id();

} // namespace qvk::platform
