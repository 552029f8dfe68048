#pragma once
// File-system questions that the C++ streams and std::filesystem answer
// awkwardly or with exceptions.
#include "qvk/api.h"

#include <string>

namespace qvk::platform {

// True for an existing directory (after following links); false for null.
QVK_API bool file_system_is_directory(const char* path);
// Full path of an executable found in $PATH, or "" when there is none.
// A name with a '/' is taken as a path and only tested.
QVK_API std::string file_system_find_program(const char* name);

} // namespace qvk::platform
