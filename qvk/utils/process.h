#pragma once
// Processes started for the host's scripts. A command line is split into
// arguments (command_line.h) and the program started directly, never through
// a shell; it gets the caller's environment and directory, /dev/null as its
// standard streams and none of the host's other descriptors.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// True and the new id in `pid` when the program started; false (nothing
// written) for a null text, an empty line or a program that does not start.
QVK_API bool process_create(const char* command_line, std::uint32_t* pid);
QVK_API bool process_create_w(const wchar_t* command_line, std::uint32_t* pid);
// False for ids process_create did not give or that were closed, and once the
// process has ended.
QVK_API bool process_is_running(std::uint32_t pid);
// Forgets the id; the process goes on running and is reaped by later calls
// once it ends. False for an unknown id.
QVK_API bool process_close(std::uint32_t pid);

} // namespace qvk::utils
