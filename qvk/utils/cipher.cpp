// Files go through in blocks, with stream positions carried across them, so
// any size works in bounded memory.
#include "qvk/utils/cipher.h"

#include <cstdio>
#include <string>

#include "qvk/utils/file_blocks.h"
#include "qvk/utils/scrambler.h"
#include "qvk/utils/scrambler_default_key.h"

namespace qvk::utils {

bool cipher_file(const char* input_path, const char* output_path, const unsigned char* key,
                 std::uint64_t key_length, bool scramble) {
    if (input_path == nullptr || output_path == nullptr) return false;
    // The default key brings its own length, so a key_length given with a null key is ignored.
    if (key == nullptr) {
        key = scrambler_default_key;
        key_length = scrambler_default_key_length;
    }
    std::string temp_path;
    std::FILE* out = file_temp_create(output_path, &temp_path);
    if (out == nullptr) return false;
    std::uint64_t size = 0;
    // `size` is the stream position of the block's first byte, so it may grow only after the block
    // has been transformed; a short write returns false and makes the whole run fail.
    const bool read = file_read_blocks(input_path, [&](std::uint8_t* block, std::size_t count) {
        if (scramble)
            scrambler_scramble(block, count, key, key_length, size);
        else
            scrambler_unscramble(block, count, key, key_length, size);
        size += count;
        return std::fwrite(block, 1, count, out) == count;
    });
    // An empty input reads without error but leaves `size` at 0, which counts as failure here.
    return file_temp_commit(out, temp_path, output_path, read && size > 0);
}

} // namespace qvk::utils
