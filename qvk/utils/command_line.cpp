/*
 * A cursor moves once through the text: blanks are skipped, then a take function appends one
 * argument and returns the place where it stopped. The program name, if expected, is taken first
 * under its own simpler rules. Both take functions need a cursor on a non-blank, non-zero
 * character to be sure of moving on.
 */
#include "qvk/utils/command_line.h"

namespace qvk::utils {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The program name: quotes only group, backslashes are path separators.
const char* take_program(const char* cursor, std::vector<std::string>* args) {
    std::string name;
    bool quoted = false;
    for (; *cursor != '\0' && (quoted || !is_blank(*cursor)); ++cursor) {
        if (*cursor == '"')
            quoted = !quoted;
        else
            name += *cursor;
    }
    args->push_back(std::move(name));
    return cursor;
}

const char* take_argument(const char* cursor, std::vector<std::string>* args) {
    std::string arg;
    bool quoted = false;
    // A quote left open runs to the end of the text, blanks included.
    while (*cursor != '\0' && (quoted || !is_blank(*cursor))) {
        std::size_t slashes = 0;
        while (cursor[slashes] == '\\')
            ++slashes;
        if (slashes > 0) {
            const bool before_quote = cursor[slashes] == '"';
            // Three backslashes and a quote give one backslash and a literal quote; two and a
            // quote give one backslash, and the quote is left for the next pass to toggle.
            arg.append(before_quote ? slashes / 2 : slashes, '\\');
            cursor += slashes;
            if (before_quote && slashes % 2 == 1) {
                arg += '"';
                ++cursor;
            }
            continue;
        }
        if (*cursor == '"') {
            if (quoted && cursor[1] == '"') {
                arg += '"';
                cursor += 2;
                continue;
            }
            quoted = !quoted;
            ++cursor;
            continue;
        }
        arg += *cursor++;
    }
    // Pushed even when empty, so a bare "" still counts as an argument.
    args->push_back(std::move(arg));
    return cursor;
}

const char* skip_blanks(const char* cursor) {
    while (is_blank(*cursor))
        ++cursor;
    return cursor;
}

} // namespace

std::vector<std::string> command_line_split(const char* text, bool with_program) {
    std::vector<std::string> args;
    if (text == nullptr) return args;
    const char* cursor = skip_blanks(text);
    if (with_program && *cursor != '\0') cursor = take_program(cursor, &args);
    for (cursor = skip_blanks(cursor); *cursor != '\0'; cursor = skip_blanks(cursor))
        cursor = take_argument(cursor, &args);
    return args;
}

} // namespace qvk::utils
