// Digests against coreutils' md5sum/sha*sum, CRC-32 against zlib, and the
// small checksums and running hash against worked values.
#include "qvk/utils/checksum.h"
#include "qvk/utils/crc32.h"
#include "qvk/utils/digest.h"
#include "qvk/utils/hash.h"

#include <gtest/gtest.h>

#include "common/reference_tools.h"
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Equal seeds give equal bytes in each run, so a mismatch at some length can be reproduced.
Bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

// An empty vector's data() may be null, which the functions take as "no input".
const std::uint8_t* data_of(const Bytes& bytes) {
    // Static, so the pointer stays valid after the return. It stands in for empty input, where the
    // size of 0 means the byte is not there to be read.
    static const std::uint8_t none = 0;
    return bytes.empty() ? &none : bytes.data();
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first word of a coreutils digest line.
std::string reference_digest(const std::string& tool, const fs::path& file) {
    const std::string line = qvk::test::tool_output(tool + " '" + file.string() + "'");
    // The tools print the digest, blanks and then the file name, so the text before the first
    // blank is the digest.
    return line.substr(0, line.find(' '));
}

std::string hex(const std::uint8_t* bytes, std::size_t size) {
    // Two digits per byte. The '?' filling is not a hex digit, so a position left unwritten makes
    // the comparison fail.
    std::string text(2 * size, '?');
    utils::digest_to_hex(bytes, size, text.data());
    return text;
}

using BufferDigest = bool (*)(const void*, std::uint64_t, std::uint8_t*, char*);
using FileDigest = bool (*)(const char*, std::uint8_t*, char*);

// Debian's own programs by full path: a PATH may put other copies first.
struct DigestCase {
    const char* tool;
    // Digest length in bytes; the hex text has twice as many characters.
    std::size_t size;
    // The buffer and file forms of one implementation. The table lists several SHA-256
    // implementations against the same tool, so they must also agree with one another.
    BufferDigest buffer;
    FileDigest file;
};

const DigestCase digest_cases[] = {
    {"/usr/bin/md5sum", utils::md5_digest_size, utils::md5_from_buffer, utils::md5_from_file},
    {"/usr/bin/sha1sum", utils::sha1_digest_size, utils::sha1_from_buffer, utils::sha1_from_file},
    {"/usr/bin/sha256sum", utils::sha256_digest_size, utils::sha256_from_buffer, utils::sha256_from_file},
    {"/usr/bin/sha256sum", utils::sha256_digest_size, utils::sha256_v2_from_buffer,
     utils::sha256_v2_from_file},
    {"/usr/bin/sha256sum", utils::sha256_digest_size, utils::sha256_v3_from_buffer,
     utils::sha256_v3_from_file},
    {"/usr/bin/sha512sum", utils::sha512_digest_size, utils::sha512_v3_from_buffer,
     utils::sha512_v3_from_file},
};

// The lengths around each one- and two-block boundary of the message pads,
// and the file forms' read block exactly and a little over.
const std::size_t digest_lengths[] = {0, 1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 1 << 20, (1 << 20) + 3};

TEST(Digest, BufferAndFileFormsMatchCoreutils) {
    const fs::path dir = test::make_temp_dir("digest");
    // MD5, SHA-1 and SHA-256 append one byte and an 8-byte length to the message: 55 + 1 + 8 = 64
    // just fits a block, and 56 needs a second. SHA-512 has a 16-byte length and 128-byte blocks,
    // so its border lies between 111 and 112.
    for (const std::size_t length : digest_lengths) {
        const Bytes bytes = random_bytes(length, static_cast<unsigned>(length));
        const fs::path file = dir / ("input_" + std::to_string(length));
        // The same bytes go to disk once per length, and the reference tool and the file forms all
        // read that file.
        write_file(file, bytes);
        for (const DigestCase& c : digest_cases) {
            SCOPED_TRACE(std::string(c.tool) + " of " + std::to_string(length) + " bytes");
            const std::string expected = reference_digest(c.tool, file);
            // Catches a tool that did not run or printed something else, before its output is used
            // as the expected value.
            ASSERT_EQ(expected.size(), 2 * c.size);

            // Sized for the longest digest in the table, SHA-512: 64 bytes, or 128 hex digits and
            // a terminator. Shorter digests use the front part.
            std::uint8_t digest[64] = {};
            char text[129] = {};
            ASSERT_TRUE(c.buffer(data_of(bytes), bytes.size(), digest, text));
            EXPECT_EQ(text, expected);
            // The raw bytes are turned into hex separately, so an error in either the bytes or the
            // function's own text is noticed.
            EXPECT_EQ(hex(digest, c.size), expected);

            std::uint8_t file_digest[64] = {};
            char file_text[129] = {};
            ASSERT_TRUE(c.file(file.c_str(), file_digest, file_text));
            EXPECT_EQ(file_text, expected);
            EXPECT_EQ(hex(file_digest, c.size), expected);
        }
    }
    fs::remove_all(dir);
}

TEST(Digest, FailuresLeaveOutputsUntouched) {
    const fs::path dir = test::make_temp_dir("digest_fail");
    const std::string missing = (dir / "missing").string();
    for (const DigestCase& c : digest_cases) {
        SCOPED_TRACE(c.tool);
        std::uint8_t digest[64];
        char text[129];
        // The arrays are filled completely, also beyond the shorter digests, so even a partial
        // write by a failing call is found.
        std::fill(std::begin(digest), std::end(digest), 0xAB);
        std::fill(std::begin(text), std::end(text), 'z');
        // A null buffer is refused even with size 0, which is why the tests for empty input go
        // through data_of.
        EXPECT_FALSE(c.buffer(nullptr, 0, digest, text));
        EXPECT_FALSE(c.file(nullptr, digest, text));
        EXPECT_FALSE(c.file(missing.c_str(), digest, text));
        // A directory opens for reading on Linux and fails on the first read.
        EXPECT_FALSE(c.file(dir.c_str(), digest, text));
        for (const std::uint8_t b : digest)
            ASSERT_EQ(b, 0xAB);
        for (const char t : text)
            ASSERT_EQ(t, 'z');
    }
    fs::remove_all(dir);
}

TEST(Digest, OptionalAndRequiredOutputs) {
    const char abc[] = "abc";
    char text[129];
    // MD5 may go to the text alone; the SHA forms need their digest bytes.
    ASSERT_TRUE(utils::md5_from_buffer(abc, 3, nullptr, text));
    EXPECT_STREQ(text, "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_TRUE(utils::md5_from_str(abc, nullptr, text));
    EXPECT_STREQ(text, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_FALSE(utils::md5_from_str(nullptr, nullptr, text));
    std::uint8_t digest[64];
    ASSERT_TRUE(utils::sha1_from_buffer(abc, 3, digest, nullptr));
    EXPECT_EQ(hex(digest, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_FALSE(utils::sha1_from_buffer(abc, 3, nullptr, text));
    EXPECT_FALSE(utils::sha256_from_buffer(abc, 3, nullptr, text));
    EXPECT_FALSE(utils::sha512_v3_from_buffer(abc, 3, nullptr, text));
}

// --- CRC-32 --------------------------------------------------------------------

std::uint32_t zlib_crc(std::uint32_t zlib_start, const Bytes& bytes) {
    // For zlib a start value of 0 begins a new checksum.
    return static_cast<std::uint32_t>(crc32(zlib_start, data_of(bytes), static_cast<uInt>(bytes.size())));
}

TEST(Crc32, MatchesZlibForEveryStartValue) {
    // Ours takes the register's start value as it is; zlib takes its complement.
    const std::uint32_t starts[] = {0, 0xFFFFFFFFu, 0x12345678u};
    for (const std::size_t length : digest_lengths) {
        const Bytes bytes = random_bytes(length, static_cast<unsigned>(length) + 7);
        for (const std::uint32_t start : starts) {
            SCOPED_TRACE("length " + std::to_string(length) + ", start " + std::to_string(start));
            char text[9] = {};
            const std::uint32_t crc = utils::crc32_from_buffer(data_of(bytes), bytes.size(), start, text);
            // A start of 0xFFFFFFFF becomes ~start = 0 for zlib, the usual beginning; the other
            // two values check that the start is really used.
            EXPECT_EQ(crc, zlib_crc(~start, bytes));
            char expected[9];
            // Eight digits with leading zeros, so small values keep their full width.
            std::snprintf(expected, sizeof expected, "%08x", crc);
            EXPECT_STREQ(text, expected);
        }
    }
}

TEST(Crc32, KnownValuesAndContinuation) {
    char text[9] = {};
    // The well-known check value of CRC-32. The string form takes no start value, so this also
    // shows that it begins with all bits set.
    EXPECT_EQ(utils::crc32_from_str("123456789", text), 0xCBF43926u);
    EXPECT_STREQ(text, "cbf43926");
    // Without input just the final inversion acts on the start value: 0xFFFFFFFF gives 0, and 0
    // gives 0xFFFFFFFF.
    EXPECT_EQ(utils::crc32_from_buffer("", 0, 0xFFFFFFFFu, nullptr), 0u);
    EXPECT_EQ(utils::crc32_from_buffer("", 0, 0, nullptr), 0xFFFFFFFFu);
    // Eight letters and the terminator fill the array exactly, the same size as a real result.
    char untouched[9] = "unchangd";
    // A failure returns 0, which is also the CRC of empty input. The text tells them apart: it is
    // left alone here, while an empty file gets "00000000".
    EXPECT_EQ(utils::crc32_from_str(nullptr, untouched), 0u);
    EXPECT_EQ(utils::crc32_from_buffer(nullptr, 5, 0xFFFFFFFFu, untouched), 0u);
    EXPECT_STREQ(untouched, "unchangd");

    const Bytes whole = random_bytes(1000, 3);
    const Bytes head(whole.begin(), whole.begin() + 377);
    const Bytes tail(whole.begin() + 377, whole.end());
    const std::uint32_t first = utils::crc32_from_buffer(head.data(), head.size(), 0xFFFFFFFFu, nullptr);
    // The returned value has already been inverted, so ~first brings back the register as it stood
    // after the head. Passing first itself would continue from the wrong state.
    EXPECT_EQ(utils::crc32_from_buffer(tail.data(), tail.size(), ~first, nullptr), zlib_crc(0, whole));
}

TEST(Crc32, FileFormReadsWholeFilesAndReportsFailures) {
    const fs::path dir = test::make_temp_dir("crc32");
    // Three MiB and 11 bytes, so the file is longer than a single 1 MiB block and does not end on
    // such a border.
    const Bytes bytes = random_bytes((3 << 20) + 11, 5);
    write_file(dir / "big", bytes);
    write_file(dir / "empty", {});
    char text[9] = {};
    EXPECT_EQ(utils::crc32_from_file((dir / "big").c_str(), text), zlib_crc(0, bytes));

    EXPECT_EQ(utils::crc32_from_file((dir / "empty").c_str(), text), 0u);
    EXPECT_STREQ(text, "00000000");

    char untouched[9] = "unchangd";
    EXPECT_EQ(utils::crc32_from_file((dir / "missing").c_str(), untouched), 0u);
    // A directory can be opened on Linux but not read, so this covers a failure after the open,
    // unlike the missing file above.
    EXPECT_EQ(utils::crc32_from_file(dir.c_str(), untouched), 0u);
    EXPECT_EQ(utils::crc32_from_file(nullptr, untouched), 0u);
    EXPECT_STREQ(untouched, "unchangd");
    fs::remove_all(dir);
}

// --- Checksums and running hash -------------------------------------------------

TEST(Checksum, SumAndFletcher16) {
    struct Case {
        Bytes bytes;
        std::uint32_t sum;
        std::uint32_t fletcher;
    };
    // For "abc" the first sum is 97, 195, then 294 - 255 = 39 (0x27). The second adds up these
    // sums: 97, then 292 - 255 = 37, then 37 + 39 = 76 (0x4C). The second sum goes in the high
    // byte, giving 0x4C27.
    const Case cases[] = {
        {{'a', 'b', 'c'}, 294, 0x4C27},
        {{'a', 'b', 'c', 'd', 'e'}, 495, 0xC8F0},
        {{'a', 'b', 'c', 'd', 'e', 'f'}, 597, 0x2057},
        // Both sums wrap at 255, not 256.
        {Bytes(2, 0xFF), 510, 0x0000},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utils::checksum_v1(c.bytes.data(), c.bytes.size()), c.sum);
        EXPECT_EQ(utils::checksum_v2(c.bytes.data(), c.bytes.size()), c.fletcher);
    }
    EXPECT_EQ(utils::checksum_v1(nullptr, 3), 0u);
    EXPECT_EQ(utils::checksum_v2(nullptr, 3), 0u);
    // The 64-bit sum comes back modulo 2^32.
    const Bytes many(16843010, 0xFF); // 255 * 16843010 = 2^32 + 254
    EXPECT_EQ(utils::checksum_v1(many.data(), many.size()), 254u);
}

TEST(RunningHash, FoldsBytesAndTexts) {
    // The hash lives in state shared by these functions and not in an object, so each new value
    // must start with hash_begin or it would continue the one before.
    utils::hash_begin();
    utils::hash_process_v1("abc", 3);
    EXPECT_EQ(utils::hash_end(), 0x3F27B1332A71Full);
    EXPECT_EQ(utils::hash_end(), 0x3F27B1332A71Full) << "hash_end does not reset";

    // For characters up to 0x7F the text form must give the same value as the form with a length.
    utils::hash_begin();
    utils::hash_process_v2("abc");
    EXPECT_EQ(utils::hash_end(), 0x3F27B1332A71Full);

    // Split input continues the same state.
    utils::hash_begin();
    utils::hash_process_v1("a", 1);
    utils::hash_process_v2("bc");
    EXPECT_EQ(utils::hash_end(), 0x3F27B1332A71Full);

    // A byte above 0x7F enters the text form sign-extended.
    const unsigned char e9 = 0xE9;
    utils::hash_begin();
    utils::hash_process_v1(&e9, 1);
    const std::uint64_t as_byte = utils::hash_end();
    utils::hash_begin();
    utils::hash_process_v2("\xE9");
    // As an unsigned byte 0xE9 is 233, but sign-extended from a char it is -23, so the two forms
    // fold different numbers and their results differ.
    EXPECT_NE(utils::hash_end(), as_byte);

    utils::hash_begin();
    utils::hash_process_v1(nullptr, 5);
    utils::hash_process_v2(nullptr);
    // Null input adds nothing, so the value is still the 0 that hash_begin set.
    EXPECT_EQ(utils::hash_end(), 0u);
}

} // namespace
} // namespace qvk
