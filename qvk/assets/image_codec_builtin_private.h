#pragma once
// Shared pieces of the built-in codecs. Internal to the library.
#include <cstdint>
#include <string>
#include <vector>

#include "qvk/core/plugin.h"

namespace qvk::image_codec_builtin {

// Kind 3, name, description, author, build date and time, version 0.1.0.
void set_record(Plugin& plugin, const char* name, const char* description);

// The whole file; false with the reason when it cannot be opened, is not a
// regular file, is empty or gives fewer bytes than its size.
bool read_file(const char* file, std::vector<unsigned char>* out, std::string* why);

} // namespace qvk::image_codec_builtin
