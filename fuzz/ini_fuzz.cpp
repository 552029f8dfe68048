// libFuzzer target for the INI text rules (clang -fsanitize=fuzzer,address,undefined).
// The input is split at zero bytes into a file text, a section, a key and a
// value. Reads into exactly sized buffers of several capacities must stay
// inside them and terminate; a write that is accepted must read back as the
// trimmed, unquoted value, and a deleted key must read back as the default.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvk/utils/ini.h"

namespace {

std::vector<std::string> fields(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(4);
    return parts;
}

std::string read(const std::string& text, const char* section, const char* key, size_t capacity) {
    std::unique_ptr<char[]> out(new char[capacity]);
    const size_t count = qvk::utils::ini_text_read(text, section, key, "<default>", out.get(), capacity);
    if (count >= capacity) __builtin_trap();
    return std::string(out.get(), count);
}

std::string expected_value(std::string_view value) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (!value.empty() && blank(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && blank(value.back()))
        value.remove_suffix(1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> part = fields(data, size);
    const std::string& text = part[0];
    const char* section = part[1].c_str();
    const char* key = part[2].c_str();
    const char* value = part[3].c_str();

    for (size_t capacity : {size_t(1), size_t(2), size_t(3), size_t(17), size_t(4096)}) {
        (void)read(text, nullptr, nullptr, capacity);
        (void)read(text, section, nullptr, capacity);
        (void)read(text, section, key, capacity);
    }

    std::string written = text;
    if (qvk::utils::ini_text_write(&written, section, key, value)) {
        const size_t room = written.size() + std::strlen(value) + 16;
        if (read(written, section, key, room) != expected_value(value)) __builtin_trap();
        std::string deleted = written;
        if (!qvk::utils::ini_text_write(&deleted, section, key, nullptr)) __builtin_trap();
        if (read(deleted, section, key, room) != "<default>") __builtin_trap();
        std::string without_section = written;
        if (!qvk::utils::ini_text_write(&without_section, section, nullptr, nullptr)) __builtin_trap();
        if (read(without_section, section, key, room) != "<default>") __builtin_trap();
    }
    return 0;
}
