// The buffer stage: every buffer's bytes, from a data: URI, a file beside the
// glTF file, or the GLB binary chunk.
//
// URIs come from the file, so they are outside input: a file URI must stay
// below the glTF file's directory (no absolute name, no ".." part, checked
// after percent-decoding so "%2E%2E" counts), and other schemes are not
// fetched. Only the declared byte length is kept; a source shorter than it
// fails here rather than leaving a short buffer for the reads.
#include <fstream>
#include <string_view>

#include "qvk/core/path_split.h"
#include "qvk/support/gltf/gltf.h"

namespace qvk::gltf {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes the payload after "base64,"; padding is optional. False on any
// character outside the alphabet or a dangling sixth bit group.
bool base64_decode(std::string_view text, Bytes* out) {
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    if (text.size() % 4 == 1) return false;
    out->reserve(text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        int v = base64_value(c);
        if (v < 0) return false;
        bits = bits << 6 | std::uint32_t(v);
        if (++count == 4) {
            out->push_back(std::uint8_t(bits >> 16));
            out->push_back(std::uint8_t(bits >> 8));
            out->push_back(std::uint8_t(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) out->push_back(std::uint8_t(bits >> 4));
    if (count == 3) {
        out->push_back(std::uint8_t(bits >> 10));
        out->push_back(std::uint8_t(bits >> 2));
    }
    return true;
}

Result load_data_uri(const std::string& uri, Buffer* b) {
    std::size_t comma = uri.find(',');
    if (comma == std::string::npos) return Result::unknown_format;
    std::string_view header(uri.data(), comma);
    if (header.size() < 7 || header.substr(header.size() - 7) != ";base64") return Result::unknown_format;
    if (!base64_decode(std::string_view(uri).substr(comma + 1), &b->owned)) return Result::io_error;
    return Result::success;
}

std::string directory_of(const char* path) {
    std::string_view p(path);
    for (std::size_t i = p.size(); i > 0; --i)
        if (is_separator(p[i - 1])) return std::string(p.substr(0, i));
    return {};
}

Result load_file_uri(const std::string& uri, const char* gltf_path, Buffer* b) {
    if (uri.find("://") != std::string::npos) return Result::unknown_format;
    if (!gltf_path) return Result::file_not_found;
    const std::string name = uri_decode(uri);
    if (!path_stays_below(name)) return Result::file_not_found;
    std::ifstream file(directory_of(gltf_path) + name, std::ios::binary | std::ios::ate);
    if (!file) return Result::file_not_found;
    std::streamoff size = file.tellg();
    if (size < 0) return Result::io_error;
    if (std::uint64_t(size) < b->byte_length) return Result::data_too_short;
    b->owned.resize(std::size_t(b->byte_length));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(b->owned.data()), std::streamsize(b->byte_length)))
        return Result::io_error;
    return Result::success;
}

} // namespace

bool uri_is_data(const std::string& uri) {
    return uri.compare(0, 5, "data:") == 0;
}

std::string uri_decode(const std::string& uri) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
            out.push_back(char(hex(uri[i + 1]) << 4 | hex(uri[i + 2])));
            i += 2;
        } else {
            out.push_back(uri[i]);
        }
    }
    return out;
}

Result load_buffers(const Options& options, Data* data, const char* gltf_path) {
    if (!data || (options.type != FileType::gltf && options.type != FileType::glb))
        return Result::invalid_options;
    for (std::size_t i = 0; i < data->buffers.size(); ++i) {
        Buffer& b = data->buffers[i];
        if (b.data) continue;
        if (b.uri.empty()) {
            // Only the first buffer may stand for the binary chunk; another
            // buffer without a URI has no bytes, which validate reports.
            if (i != 0 || !data->has_bin) continue;
            if (data->bin_size() < b.byte_length) return Result::data_too_short;
            b.data = data->bin_data();
            b.data_size = b.byte_length;
            continue;
        }
        Result r = uri_is_data(b.uri) ? load_data_uri(b.uri, &b) : load_file_uri(b.uri, gltf_path, &b);
        if (r != Result::success) return r;
        if (b.owned.size() < b.byte_length) return Result::data_too_short;
        b.owned.resize(std::size_t(b.byte_length));
        b.data = b.owned.data();
        b.data_size = b.byte_length;
    }
    return Result::success;
}

} // namespace qvk::gltf
