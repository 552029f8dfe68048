/*
 * Reads and edits INI text as a list of lines, each keeping its original text beside its parsed
 * kind, name and value. Reading searches that list; writing changes it and joins it again, so
 * untouched lines keep their spacing and comments. The file functions wrap the text functions:
 * they load the whole file, edit a copy and replace the file only when the copy differs. Nothing
 * is cached, so every call parses afresh.
 */
#include "qvk/utils/ini.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace qvk::utils {

namespace {

// --- Lines -----------------------------------------------------------------------------

enum INI_LINE { INI_LINE_OTHER, INI_LINE_SECTION, INI_LINE_KEY };

// Only `text` is written back; `name` and `value` serve lookups. A change must therefore rebuild
// the line through parse_line, since setting `value` alone would never reach the file.
struct Line {
    std::string text; // as in the file, without its line break
    INI_LINE kind = INI_LINE_OTHER;
    std::string name;  // section or key
    std::string value; // keys: trimmed and unquoted
};

struct Document {
    std::vector<Line> lines;
    // Taken from the first line break and used for all of them, so a file with mixed breaks comes
    // out uniform once it is written.
    std::string newline = "\n";
    bool final_newline = true;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

Line parse_line(std::string text) {
    Line line;
    const std::string_view body = trim(text);
    if (!body.empty() && body.front() == '[') {
        // Text behind the bracket is not part of the name: "[ a ] x" is section "a". A line that
        // opens a bracket without closing it stays INI_LINE_OTHER, even if it holds an '='.
        const std::size_t close = body.find(']');
        if (close != std::string_view::npos) {
            line.kind = INI_LINE_SECTION;
            line.name = trim(body.substr(1, close - 1));
        }
    } else if (!body.empty() && body.front() != ';' && body.front() != '#') {
        // The first '=' splits, so "a=b=c" is key "a" with value "b=c".
        const std::size_t eq = body.find('=');
        if (eq != std::string_view::npos) {
            line.kind = INI_LINE_KEY;
            line.name = trim(body.substr(0, eq));
            std::string_view value = trim(body.substr(eq + 1));
            // The length test keeps a lone quote from matching itself. Blanks were trimmed before
            // this, so those inside the quotes survive.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            line.value = value;
        }
    }
    // Must come last: `body` and the pieces cut from it are views into `text`.
    line.text = std::move(text);
    return line;
}

Document parse(const std::string& text) {
    Document doc;
    // Empty text counts as ending in a break, so the first line ever added gets one too.
    doc.final_newline = text.empty() || text.back() == '\n';
    const std::size_t first_break = text.find('\n');
    if (first_break != std::string::npos && first_break > 0 && text[first_break - 1] == '\r')
        doc.newline = "\r\n";
    std::size_t start = 0;
    // "a\nb" gives "a" from 0 to 1 and "b" from 2 to 3, then start is 4 and the loop ends. A break
    // at the very end adds no empty line; final_newline remembers it instead.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        doc.lines.push_back(parse_line(text.substr(start, stop - start)));
        start = end + 1;
    }
    return doc;
}

std::string serialise(const Document& doc) {
    std::string text;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        text += doc.lines[i].text;
        if (i + 1 < doc.lines.size() || doc.final_newline) text += doc.newline;
    }
    return text;
}

// Calls `visit(index)` for every key line inside a section named `section`,
// in file order; duplicate sections count as one. Stops when visit says so.
template <typename Visit> void for_each_key(const Document& doc, std::string_view section, Visit visit) {
    // Keys above the first header belong to no section and are never visited.
    bool inside = false;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == INI_LINE_SECTION)
            inside = same_name(line.name, section);
        else if (inside && line.kind == INI_LINE_KEY && !visit(i))
            return;
    }
}

// --- Output buffers --------------------------------------------------------------------

std::size_t copy_value(std::string_view value, char* out, std::size_t capacity) {
    // Needs a capacity of at least 1, which ini_text_read checks; with 0 the subtraction would
    // wrap around.
    const std::size_t length = std::min(value.size(), capacity - 1);
    std::memcpy(out, value.data(), length);
    out[length] = '\0';
    return length;
}

// Names each followed by a zero, one more zero at the end; a list that does
// not fit keeps capacity - 2 characters and ends with two zeros.
std::size_t copy_list(const std::vector<std::string>& names, char* out, std::size_t capacity) {
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list += '\0';
    }
    // Names "a" and "b" make four characters, so capacity 5 holds them with the final zero and the
    // result is 4. An empty list writes a single zero and returns 0.
    if (list.size() + 1 <= capacity) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        return list.size();
    }
    if (capacity < 2) {
        out[0] = '\0';
        return 0;
    }
    // With capacity 4 the same list keeps "a" and its zero, then gets two closing zeros, and the
    // result is 2.
    const std::size_t kept = capacity - 2;
    std::memcpy(out, list.data(), kept);
    out[kept] = '\0';
    out[kept + 1] = '\0';
    return kept;
}

// The first spelling met is the one listed; later ones differing only in ASCII case are dropped.
void add_unique(std::vector<std::string>* names, const std::string& name) {
    const bool known =
        std::any_of(names->begin(), names->end(), [&](const std::string& n) { return same_name(n, name); });
    if (!known) names->push_back(name);
}

std::vector<std::string> section_names(const Document& doc) {
    std::vector<std::string> names;
    for (const Line& line : doc.lines)
        if (line.kind == INI_LINE_SECTION) add_unique(&names, line.name);
    return names;
}

std::vector<std::string> key_names(const Document& doc, std::string_view section) {
    std::vector<std::string> names;
    for_each_key(doc, section, [&](std::size_t i) {
        add_unique(&names, doc.lines[i].name);
        return true;
    });
    return names;
}

// --- Changes ---------------------------------------------------------------------------

bool has_line_break(const char* text) {
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// `section` must not be null here, while a null key or value passes, as those ask for a removal.
bool writable(const char* section, const char* key, const char* value) {
    if (has_line_break(section) || has_line_break(key) || has_line_break(value)) return false;
    if (std::strchr(section, ']') != nullptr || trim(section).empty()) return false;
    if (key != nullptr) {
        const std::string_view name = trim(key);
        // Such a name would be read back as a header, a comment or a shorter key.
        if (name.empty() || name.find('=') != std::string_view::npos || name.front() == '[' ||
            name.front() == ';' || name.front() == '#')
            return false;
    }
    return true;
}

// Takes out every section of that name with all lines under its headers, comments and blank lines
// included. The predicate carries `inside` from one line to the next, so it depends on seeing the
// lines in file order.
void remove_section(Document* doc, std::string_view section) {
    bool inside = false;
    std::erase_if(doc->lines, [&](const Line& line) {
        if (line.kind == INI_LINE_SECTION) inside = same_name(line.name, section);
        return inside;
    });
}

void remove_key(Document* doc, std::string_view section, std::string_view key) {
    // Collected first, because erasing during the visit would shift the lines that for_each_key is
    // walking. All duplicates go, or a later one would become the value that is read.
    std::vector<std::size_t> doomed;
    for_each_key(*doc, section, [&](std::size_t i) {
        if (same_name(doc->lines[i].name, key)) doomed.push_back(i);
        return true;
    });
    // Back to front, so the indices still waiting stay valid: with 2 and 5, erasing 5 does not
    // move 2.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        doc->lines.erase(doc->lines.begin() + static_cast<std::ptrdiff_t>(*it));
}

void set_key(Document* doc, std::string_view section, std::string_view key, std::string_view value) {
    // The line count stands for "not found".
    std::size_t found = doc->lines.size();
    for_each_key(*doc, section, [&](std::size_t i) {
        if (!same_name(doc->lines[i].name, key)) return true;
        found = i;
        return false;
    });
    if (found < doc->lines.size()) {
        const std::string name = doc->lines[found].name; // the file's spelling stays
        // Only the first match changes, which is also the one reading finds. The old spacing and
        // quotes around the value are not kept.
        doc->lines[found] = parse_line(name + "=" + std::string(value));
        return;
    }
    // A new key goes behind the last key of the first such section.
    std::size_t insert_at = doc->lines.size();
    bool inside = false;
    // For "[a]", "x=1", a blank line and "[b]", insert_at goes to 1, then 2, and the loop stops at
    // "[b]": the new key lands before the blank line.
    for (std::size_t i = 0; i < doc->lines.size(); ++i) {
        const Line& line = doc->lines[i];
        if (line.kind == INI_LINE_SECTION) {
            if (inside) break;
            inside = same_name(line.name, section);
            if (inside) insert_at = i + 1;
        } else if (inside && line.kind == INI_LINE_KEY) {
            insert_at = i + 1;
        }
    }
    // insert_at also equals the line count when the section ends the file with its header or a
    // key, but `inside` is still true then, so no second header is added.
    if (!inside && insert_at == doc->lines.size()) {
        doc->lines.push_back(parse_line("[" + std::string(section) + "]"));
        insert_at = doc->lines.size();
    }
    doc->lines.insert(doc->lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                      parse_line(std::string(key) + "=" + std::string(value)));
}

// --- Files -----------------------------------------------------------------------------

bool regular_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool read_whole(const std::filesystem::path& path, std::string* text) {
    // Binary mode, so that carriage returns arrive unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Asks the input stream only: copying an empty file sets the fail bit on `bytes`, and that is
    // no error.
    if (in.bad()) return false;
    *text = bytes.str();
    return true;
}

// A new sibling that no other writer uses; null when none could be made.
std::FILE* open_sibling(const std::filesystem::path& target, std::filesystem::path* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = target;
        name->concat(".tmp" + std::to_string(attempt));
        // The "x" mode fails if the name exists, so a file left by another writer is never opened.
        // The name lies beside the target because a rename cannot cross file systems.
        if (std::FILE* file = std::fopen(name->c_str(), "wbx")) return file;
    }
    return nullptr;
}

bool replace_file(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    // Through a link the file it points to is rewritten, not the link.
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) return false;
    std::filesystem::path temporary;
    std::FILE* file = open_sibling(target, &temporary);
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing flushes buffered bytes, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    // The new file starts with default permissions; without this the rename would change the
    // target's mode.
    std::filesystem::permissions(temporary, std::filesystem::status(target, error).permissions(), error);
    // The rename swaps the file in one step, so a reader finds either the old text or the new one,
    // never a part.
    if (written && closed && !error && std::rename(temporary.c_str(), target.c_str()) == 0) return true;
    std::filesystem::remove(temporary, error);
    return false;
}

} // namespace

std::size_t ini_text_read(const std::string& text, const char* section, const char* key,
                          const char* default_text, char* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0) return 0;
    const Document doc = parse(text);
    if (section == nullptr) return copy_list(section_names(doc), out, capacity);
    const std::string_view wanted_section = trim(section);
    if (key == nullptr) return copy_list(key_names(doc, wanted_section), out, capacity);
    const std::string_view wanted_key = trim(key);
    const Line* found = nullptr;
    for_each_key(doc, wanted_section, [&](std::size_t i) {
        if (!same_name(doc.lines[i].name, wanted_key)) return true;
        found = &doc.lines[i];
        return false;
    });
    if (found != nullptr) return copy_value(found->value, out, capacity);
    return copy_value(default_text != nullptr ? default_text : "", out, capacity);
}

bool ini_text_write(std::string* text, const char* section, const char* key, const char* value) {
    if (text == nullptr || section == nullptr || !writable(section, key, value)) return false;
    Document doc = parse(*text);
    const std::string_view name = trim(section);
    // Tested before the value, so a null key removes the section even if a value is given.
    // Removing something absent succeeds.
    if (key == nullptr)
        remove_section(&doc, name);
    else if (value == nullptr)
        remove_key(&doc, name, trim(key));
    else
        set_key(&doc, name, trim(key), value);
    *text = serialise(doc);
    return true;
}

bool ini_file_read(const char* file, const char* section, const char* key, const char* default_text,
                   char* out, std::size_t capacity) {
    if (file == nullptr || out == nullptr || capacity == 0) return false;
    std::string text;
    if (!regular_file(file) || !read_whole(file, &text)) return false;
    // A key with an empty value therefore answers false, though `out` then holds an empty text.
    return ini_text_read(text, section, key, default_text, out, capacity) > 0;
}

bool ini_file_write(const char* file, const char* section, const char* key, const char* value) {
    if (file == nullptr) return false;
    std::string text;
    if (!regular_file(file) || !read_whole(file, &text)) return false;
    std::string changed = text;
    if (!ini_text_write(&changed, section, key, value)) return false;
    // Removing an absent key, for instance, normally ends here without touching the file.
    if (changed == text) return true;
    return replace_file(file, changed);
}

} // namespace qvk::utils
