// Shared pieces of the built-in codecs: the plug-in record and file reading.
#include "qvk/assets/image_codec_builtin_private.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "qvk/assets/image_codec.h"

namespace qvk::image_codec_builtin {

// Stamps a codec's plug-in record and loads whole files into memory. set_record fills the plug-in
// through its setters, while read_file checks the path and size first, reads into a local buffer
// and moves it to the caller only once the full byte count has arrived. A failed read therefore
// leaves the output vector untouched and puts the reason in the string.
void set_record(Plugin& plugin, const char* name, const char* description) {
    char build[128];
    // The macros expand when this file is compiled, so the stamp does not follow a rebuild of a
    // codec's own source.
    std::snprintf(build, sizeof build, "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    plugin.set_type(PLUGIN_TYPE_IMAGE_CODEC);
    plugin.set_name(name);
    plugin.set_description(description);
    plugin.set_author(IMAGE_CODEC_AUTHOR);
    plugin.set_build_info(build);
    plugin.set_version(0, 1, 0);
}

bool read_file(const char* file, std::vector<unsigned char>* out, std::string* why) {
    const auto fail = [why](std::string text) {
        *why = std::move(text);
        return false;
    };
    std::error_code ec;
    const std::filesystem::path path(file);
    if (!std::filesystem::is_regular_file(path, ec)) return fail(ec ? ec.message() : "not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail(ec.message());
    if (size == 0) return fail("empty file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be opened");
    std::vector<unsigned char> bytes;
    try {
        // A size beyond what a vector can hold throws length_error rather than bad_alloc; the
        // handler takes both.
        bytes.resize(size);
    } catch (const std::exception&) {
        return fail("out of memory");
    }
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    const auto got = static_cast<std::uintmax_t>(in.gcount());
    // A file that shrank while being read must not decode from stale bytes.
    if (got != size)
        return fail("short read: " + std::to_string(got) + " of " + std::to_string(size) + " bytes");
    *out = std::move(bytes);
    return true;
}

} // namespace qvk::image_codec_builtin
