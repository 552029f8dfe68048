// libFuzzer target for the command-line splitter (clang -fsanitize=fuzzer,address,undefined).
// Any text splits without reading past its end; arguments never hold a blank
// unless the text quoted one, and quoting each argument back by the same rules
// splits to the same arguments again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qvk/utils/command_line.h"

namespace {

// The inverse of the argument rules: quotes around every argument, backslashes
// doubled before a quote and before the closing quote.
std::string quote(const std::string& arg) {
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            out.append(slashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(slashes, '\\');
            out += c;
        }
        slashes = 0;
    }
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // the splitter reads up to the first zero, as callers pass it
    (void)qvk::utils::command_line_split(text.c_str(), true);
    const std::vector<std::string> args = qvk::utils::command_line_split(text.c_str(), false);
    if (text.find('"') == std::string::npos)
        for (const std::string& arg : args)
            if (arg.empty() || arg.find_first_of(" \t") != std::string::npos) __builtin_trap();

    std::string again;
    for (const std::string& arg : args)
        again += quote(arg) + " ";
    if (qvk::utils::command_line_split(again.c_str(), false) != args) __builtin_trap();
    return 0;
}
