// libFuzzer target for zip archives in memory (qvk/utils/zip): the entries
// libzip lists are each taken out through the library, without a key and
// then under the scrambler's key, which unscrambles whatever comes out.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qvk/utils/zip.h"

namespace {

std::vector<std::string> entry_names(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        if (source) zip_source_free(source);
        return names;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Names beyond a few hundred only repeat the same work.
    for (zip_int64_t i = 0; i < count && i < 256; ++i)
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
            names.emplace_back(name);
    zip_discard(archive);
    return names;
}

void extract_all(const std::uint8_t* data, std::size_t size, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::uint64_t got = 0;
        unsigned char* bytes = qvk::utils::zip_extract_file_from_memory(data, size, name.c_str(), &got);
        // The buffer holds a zero after the entry's bytes.
        if (bytes != nullptr && bytes[got] != 0) __builtin_trap();
        qvk::utils::zip_free(bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::vector<std::string> names = entry_names(bytes.data(), bytes.size());
    extract_all(bytes.data(), bytes.size(), names);
    // A name that is in no archive.
    extract_all(bytes.data(), bytes.size(), {"no such entry"});
    static const unsigned char key[] = "fuzz key";
    qvk::utils::zip_set_decypher_key(key, sizeof key - 1);
    extract_all(bytes.data(), bytes.size(), names);
    qvk::utils::zip_set_decypher_key(nullptr, 0);
    return 0;
}
