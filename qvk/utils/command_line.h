#pragma once
// Splitting a command line into arguments the way Windows programs read
// theirs, so command lines written for the host's scripts keep their meaning:
// - blanks (space, tab) separate arguments outside quotes;
// - '"' opens or closes a quoted part; inside one, "" is a literal quote;
// - 2n backslashes before a quote give n backslashes and the quote acts;
//   2n+1 give n backslashes and a literal quote; other backslashes are literal;
// - the program name (first argument) ends at the first blank outside quotes
//   and takes backslashes literally.
#include "qvk/api.h"

#include <string>
#include <vector>

namespace qvk::utils {

// `with_program`: the text starts with the program name. Without it every
// argument follows the argument rules (a parameter string).
QVK_API std::vector<std::string> command_line_split(const char* text, bool with_program);

} // namespace qvk::utils
