#pragma once
// Single entries taken out of zip archives, from a file or from memory, and
// whole archives held in memory under integer ids.
//
// Entry names match byte for byte, except that ASCII letters match in either
// case ("Textures/Wood.PNG" finds "textures/wood.png"). While a zip key is set
// every extracted entry is unscrambled with it (see scrambler.h), whether or
// not it was stored scrambled.
//
// Every buffer handed out here is released with zip_free. It holds one zero
// byte after the entry's bytes, not counted in the size, so text entries can
// be parsed in place. On every failure the out size (when given) is set to 0.
//
// The key and the list of archives in memory are process-wide and unlocked:
// calls that change them must not run concurrently with other calls here.
#include "qvk/api.h"

#include <cstdint>

namespace qvk {

namespace utils {

// Largest entry taken out, in bytes. The buffer grows with what the stream
// gives, never to the size the headers claim, and a claim above this limit
// is refused before anything is read.
inline constexpr std::uint64_t ZIP_ENTRY_MAX_BYTES = std::uint64_t{1} << 31;

// Drops the previous key; then, for non-null bytes and a length above 0,
// keeps a copy of them as the zip key.
QVK_API void zip_set_decypher_key(const unsigned char* key, std::uint32_t length);

// The entry's bytes in a new buffer; null when the archive cannot be read,
// has no such entry, the entry does not inflate whole and intact to the size
// its headers give, or that size is above ZIP_ENTRY_MAX_BYTES.
QVK_API unsigned char* zip_extract_file(const char* zip_filename, const char* entry_name,
                                        std::uint64_t* out_size);
// The same for an archive in memory, which is only read, never copied.
QVK_API unsigned char* zip_extract_file_from_memory(const unsigned char* zip_bytes, std::uint64_t zip_size,
                                                    const char* entry_name, std::uint64_t* out_size);
// False for null; otherwise frees a buffer of the extraction functions.
QVK_API bool zip_free(void* buffer);

// Reads the whole file into memory and returns the id it is held under (ids
// come from GenId), or 0 for a null name or a file that cannot be read or is
// empty. With key bytes and a length above 0 the whole archive is unscrambled
// once, for archive files the scrambler wrote whole. The bytes are not
// checked for being an archive until an entry is taken out.
QVK_API int memory_zip_open(const char* zip_filename, const unsigned char* key, std::uint64_t key_length);
// Id of the first archive opened under exactly this file name (case counts);
// 0 when there is none or the name is null.
QVK_API int memory_zip_get(const char* zip_filename);
// zip_extract_file_from_memory over the archive held under `id` (so a set zip
// key applies on top of the key it was opened with); null for an unknown id.
QVK_API unsigned char* memory_zip_extract(int id, const char* entry_name, std::uint64_t* out_size);
// False for an unknown id; otherwise frees the archive and forgets the id.
QVK_API bool memory_zip_close(int id);
QVK_API void memory_zip_close_all();

} // namespace utils

// Plain-named shortcuts for the host.
QVK_API unsigned char* ZipExtractFile(const char* zip_filename, const char* entry_name,
                                      std::uint64_t* out_size);
QVK_API bool ZipFree(void* buffer);

} // namespace qvk
