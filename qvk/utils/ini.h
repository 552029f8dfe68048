#pragma once
// INI files of "[section]" headers and "key=value" lines, read and written
// with the usual profile-file rules:
// - section and key names match ASCII case-insensitively, blanks around
//   names and values are ignored, one pair of matching quotes around a value
//   is removed;
// - a section or key that appears twice is read from its first place;
// - lines that are neither (comments starting with ';' or '#', blank lines,
//   anything else) are kept when the file is written.
// The file must exist: writing never creates one. It is rewritten through a
// temporary sibling renamed over it, so a failed write leaves it as it was.
#include "qvk/api.h"

#include <cstddef>
#include <string>

namespace qvk::utils {

// The value into `out`, cut to `capacity` - 1 characters and terminated;
// `default_text` (null: "") when the key is missing. A null section lists the
// section names, a null key the section's key names, each followed by a zero,
// with one more zero at the end (a list that does not fit is cut and still
// ends with two zeros). True when at least one character was copied; false
// for a null file name, a missing file, null `out` or capacity 0.
QVK_API bool ini_file_read(const char* file, const char* section, const char* key, const char* default_text,
                           char* out, std::size_t capacity);
// Sets the key, adding it (and the section) when missing. A null value
// removes the key, a null key the whole section. False for a null file name or
// section, a missing file, a failed write, and for names or values that would
// change the file's structure (line breaks, '=' in a key, ']' in a section).
QVK_API bool ini_file_write(const char* file, const char* section, const char* key, const char* value);

// The same rules on a file's text. ini_text_read answers the number of
// characters copied, terminators of a list included except the final one.
QVK_API std::size_t ini_text_read(const std::string& text, const char* section, const char* key,
                                  const char* default_text, char* out, std::size_t capacity);
QVK_API bool ini_text_write(std::string* text, const char* section, const char* key, const char* value);

} // namespace qvk::utils
