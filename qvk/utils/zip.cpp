// Zip entries through libzip. Archives are opened read-only and discarded,
// never closed, so nothing is ever written back. An entry counts as read only
// when libzip reached its end: that is where it checks the CRC and the stored
// size, so a damaged entry fails instead of handing out wrong bytes.
#include "qvk/utils/zip.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qvk/core/id_generator.h"
#include "qvk/utils/files.h"
#include "qvk/utils/scrambler.h"

namespace qvk {

namespace utils {

namespace {

struct ContentFree {
    void operator()(char* bytes) const { file_content_free(bytes); }
};

struct MemoryZipEntry {
    int id = 0;
    // file_content_read_v2 put a zero after the archive's bytes.
    std::unique_ptr<char, ContentFree> bytes;
    std::uint64_t size = 0;
    std::string filename;
};

std::vector<std::uint8_t>& zip_key() {
    static std::vector<std::uint8_t> key;
    return key;
}

std::vector<MemoryZipEntry>& memory_zips() {
    static std::vector<MemoryZipEntry> list;
    return list;
}

struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscarder>;

struct BufferFree {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};
using BufferPtr = std::unique_ptr<unsigned char, BufferFree>;

// Reads the whole entry into a buffer that grows with what the stream really
// gives: the sizes in the headers are the archive's claim and may be anything.
// An entry counts as read only when libzip reached its end (where it checks
// the CRC and the stored size) and the bytes match the claimed size.
// The buffer keeps one spare byte for the terminating zero.
BufferPtr read_whole_entry(zip_file_t* file, std::uint64_t claimed) {
    if (claimed > ZIP_ENTRY_MAX_BYTES) return nullptr;
    constexpr std::uint64_t FIRST_CAPACITY = 64 * 1024;
    std::uint64_t capacity = std::min(claimed, FIRST_CAPACITY) + 1;
    BufferPtr buffer(static_cast<unsigned char*>(std::malloc(capacity)));
    std::uint64_t done = 0;
    while (buffer) {
        // Ask for one byte beyond the claim, so a stream that gives more shows.
        const std::uint64_t wanted = std::min(capacity, claimed + 1) - done;
        const zip_int64_t got = zip_fread(file, buffer.get() + done, wanted);
        if (got < 0) return nullptr;
        if (got == 0) break;
        done += static_cast<std::uint64_t>(got);
        if (done > claimed) return nullptr;
        if (done < capacity) continue;
        capacity = std::min(capacity * 2, claimed + 1);
        auto* grown = static_cast<unsigned char*>(std::realloc(buffer.get(), capacity));
        if (!grown) return nullptr;
        buffer.release();
        buffer.reset(grown);
    }
    if (!buffer || done != claimed) return nullptr;
    buffer.get()[claimed] = 0;
    return buffer;
}

unsigned char* extract_entry(zip_t* archive, const char* entry_name, std::uint64_t* out_size) {
    // Raw names: compared as the bytes the archive holds, not re-encoded.
    const zip_int64_t index = zip_name_locate(archive, entry_name, ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
    if (index < 0) return nullptr;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return nullptr;
    if ((stat.valid & ZIP_STAT_SIZE) == 0) return nullptr;

    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) return nullptr;
    BufferPtr buffer = read_whole_entry(file, stat.size);
    const bool closed = zip_fclose(file) == 0;
    if (!buffer || !closed) return nullptr;

    const std::vector<std::uint8_t>& key = zip_key();
    if (!key.empty()) scrambler_unscramble(buffer.get(), stat.size, key.data(), key.size());
    if (out_size != nullptr) *out_size = stat.size;
    return buffer.release();
}

MemoryZipEntry* find_memory_zip(int id) {
    for (MemoryZipEntry& e : memory_zips())
        if (e.id == id) return &e;
    return nullptr;
}

} // namespace

void zip_set_decypher_key(const unsigned char* key, std::uint32_t length) {
    std::vector<std::uint8_t>& stored = zip_key();
    stored.clear();
    stored.shrink_to_fit();
    if (key == nullptr || length == 0) return;
    try {
        stored.assign(key, key + length);
    } catch (const std::bad_alloc&) {
        // Without memory for the copy there is no key, rather than half of one.
        stored.clear();
    }
}

unsigned char* zip_extract_file(const char* zip_filename, const char* entry_name, std::uint64_t* out_size) {
    if (out_size != nullptr) *out_size = 0;
    if (zip_filename == nullptr || entry_name == nullptr) return nullptr;
    int error = 0;
    ArchivePtr archive(zip_open(zip_filename, ZIP_RDONLY, &error));
    if (!archive) return nullptr;
    return extract_entry(archive.get(), entry_name, out_size);
}

unsigned char* zip_extract_file_from_memory(const unsigned char* zip_bytes, std::uint64_t zip_size,
                                            const char* entry_name, std::uint64_t* out_size) {
    if (out_size != nullptr) *out_size = 0;
    if (zip_bytes == nullptr || zip_size == 0 || entry_name == nullptr) return nullptr;
    zip_error_t error;
    zip_error_init(&error);
    // freep 0: the caller keeps the archive's bytes.
    zip_source_t* source = zip_source_buffer_create(zip_bytes, zip_size, 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return nullptr;
    }
    ArchivePtr archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        // Only an archive that opened took the source over.
        zip_source_free(source);
        return nullptr;
    }
    return extract_entry(archive.get(), entry_name, out_size);
}

bool zip_free(void* buffer) {
    if (buffer == nullptr) return false;
    std::free(buffer);
    return true;
}

int memory_zip_open(const char* zip_filename, const unsigned char* key, std::uint64_t key_length) {
    if (zip_filename == nullptr) return 0;
    std::uint64_t size = 0;
    MemoryZipEntry entry;
    entry.bytes.reset(file_content_read_v2(zip_filename, &size, true));
    if (!entry.bytes) return 0;
    entry.size = size;
    if (key != nullptr && key_length != 0)
        scrambler_unscramble(reinterpret_cast<std::uint8_t*>(entry.bytes.get()), size, key, key_length);
    try {
        entry.filename = zip_filename;
        memory_zips().push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    memory_zips().back().id = GenId();
    return memory_zips().back().id;
}

int memory_zip_get(const char* zip_filename) {
    if (zip_filename == nullptr) return 0;
    for (const MemoryZipEntry& e : memory_zips())
        if (e.filename == zip_filename) return e.id;
    return 0;
}

unsigned char* memory_zip_extract(int id, const char* entry_name, std::uint64_t* out_size) {
    if (out_size != nullptr) *out_size = 0;
    const MemoryZipEntry* entry = find_memory_zip(id);
    if (entry == nullptr) return nullptr;
    return zip_extract_file_from_memory(reinterpret_cast<const unsigned char*>(entry->bytes.get()),
                                        entry->size, entry_name, out_size);
}

bool memory_zip_close(int id) {
    std::vector<MemoryZipEntry>& list = memory_zips();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->id != id) continue;
        list.erase(it);
        return true;
    }
    return false;
}

void memory_zip_close_all() {
    memory_zips().clear();
}

} // namespace utils

unsigned char* ZipExtractFile(const char* zip_filename, const char* entry_name, std::uint64_t* out_size) {
    return utils::zip_extract_file(zip_filename, entry_name, out_size);
}

bool ZipFree(void* buffer) {
    return utils::zip_free(buffer);
}

} // namespace qvk
