// Zip entries out of archives that Python's zipfile module writes at test
// time: stored and deflated entries, names in other letter case, damaged
// archives, the zip key, and archives held in memory.
#include "qvk/utils/zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/reference_tools.h"
#include "common/temp_dir.h"
#include "qvk/core/id_generator.h"
#include "qvk/utils/scrambler.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// One entry for make_zip to put in an archive. With deflate false the bytes are stored as they
// are. The tests fill it by position, so the field order matters.
struct EntrySpec {
    std::string name;
    bool deflate;
    Bytes bytes;
};

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// c[i] = S[p[i] ^ k[i & (n - 1)]]: the scramble direction, which the library
// leaves to other tools.
Bytes scramble(const Bytes& plain, const Bytes& key) {
    // The index mask equals i modulo the key length only when that length is a power of two. For
    // the three-byte "key" the mask is 2, so i = 0, 1, 2, 3 picks bytes 0, 0, 2, 2 and the middle
    // byte is never used. The key must not be empty, as size() - 1 would wrap around.
    const std::uint8_t* s = utils::scrambler_table();
    Bytes out(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        out[i] = s[plain[i] ^ key[i & (key.size() - 1)]];
    return out;
}

// Compressible but not trivial, so deflate produces a real stream.
Bytes sample_bytes(std::size_t n) {
    // The result depends on n alone, so a test can build its expected bytes again. Neighbouring
    // bytes differ by 7, or by 8 at each multiple of 13 (index 12 gives 84, index 13 gives 92),
    // modulo 256.
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 7 + i / 13) & 0xff);
    return b;
}

// One extracted buffer; frees it with zip_free whatever the test does.
struct Extracted {
    // Owned by this struct once set. A copy would give two destructors the same pointer, so keep
    // one Extracted for each extraction and don't copy it.
    unsigned char* data = nullptr;
    std::uint64_t size = 0;
    ~Extracted() { utils::zip_free(data); }
    // A failed extraction gives the same empty vector as an empty entry, so check data for null
    // where the two must be told apart.
    Bytes bytes() const { return data ? Bytes(data, data + size) : Bytes{}; }
};

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::make_temp_dir("zip"); }
    // The zip key and the open memory archives live in the library, not in the fixture, so they
    // would carry over into the next test. The error_code overload keeps a failed removal from
    // throwing here.
    void TearDown() override {
        utils::zip_set_decypher_key(nullptr, 0);
        utils::memory_zip_close_all();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Replaces a file of the same name, which lets loops reuse one. The stream closes on return,
    // so the bytes are written out before a caller hands the path to the library.
    std::string write_file(const std::string& name, const Bytes& bytes) const {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // A file that cannot be opened gives an empty vector, not an error.
    static Bytes read_file(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // The archive is written by Python's zipfile from payload files.
    std::string make_zip(const std::string& name, const std::vector<EntrySpec>& entries) {
        std::vector<test::ZipEntry> specs;
        // specs.size() is read before the push, so payloads are named payload_0, payload_1 and so
        // on. A later make_zip call in the same test overwrites them, which does no harm because
        // the earlier archive already holds its own copy.
        for (const EntrySpec& e : entries)
            specs.push_back(
                {e.name, write_file("payload_" + std::to_string(specs.size()), e.bytes), e.deflate});
        const std::string archive = path(name);
        // EXPECT, not ASSERT: a fatal assertion needs a function returning void, and this one
        // returns the path.
        EXPECT_TRUE(test::python_zip(archive, specs));
        return archive;
    }

    // Offset of the first local file header's data (30 bytes + name + extra).
    static std::size_t first_entry_data_offset(const Bytes& zip) {
        // Both lengths are little-endian 16-bit fields. For "e.bin" with no extra field the data
        // starts at 30 + 5 + 0 = 35. The archive must hold at least the 30 fixed header bytes.
        const std::size_t name_len = zip[26] | (zip[27] << 8);
        const std::size_t extra_len = zip[28] | (zip[29] << 8);
        return 30 + name_len + extra_len;
    }

    fs::path dir_;
};

TEST_F(ZipTest, ExtractFile_GivesStoredAndDeflatedEntriesWhole) {
    const Bytes big = sample_bytes(100000);
    const std::string zip = make_zip("a.zip", {{"stored.bin", false, big},
                                               {"deflated.bin", true, big},
                                               {"dir/small.txt", true, bytes_of("hello")},
                                               {"empty.txt", false, {}}});
    // The stored copy alone takes 100000 bytes, so staying under 150000 forces the deflated copy
    // below half its size. Without this check the deflated case could pass without inflating
    // anything.
    ASSERT_LT(fs::file_size(zip), big.size() + big.size() / 2) << "the deflated entry should be compressed";
    const struct {
        const char* entry;
        Bytes expected;
    } cases[] = {{"stored.bin", big}, {"deflated.bin", big}, {"dir/small.txt", bytes_of("hello")}};
    for (const auto& c : cases) {
        Extracted e;
        e.data = utils::zip_extract_file(zip.c_str(), c.entry, &e.size);
        ASSERT_NE(e.data, nullptr) << c.entry;
        EXPECT_EQ(e.bytes(), c.expected) << c.entry;
        // A zero follows the bytes so text entries can be parsed in place.
        EXPECT_EQ(e.data[e.size], 0) << c.entry;
    }
    Extracted empty;
    // A starting value other than 0 shows that the call itself wrote the size. The pointer must
    // still be non-null, which is how an empty entry differs from a failure.
    empty.size = 99;
    empty.data = utils::zip_extract_file(zip.c_str(), "empty.txt", &empty.size);
    ASSERT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0u);

    // The out size may be left out.
    Extracted no_size;
    no_size.data = utils::zip_extract_file(zip.c_str(), "dir/small.txt", nullptr);
    EXPECT_NE(no_size.data, nullptr);
}

TEST_F(ZipTest, ExtractFile_MatchesAsciiLettersInEitherCaseOnly) {
    const std::string zip = make_zip("case.zip", {{"textures/wood.png", true, bytes_of("wood")},
                                                  {"caf\xc3\xa9.txt", false, bytes_of("coffee")}});
    // The two accented spellings differ only in their last byte, 0xa9 against 0x89. That is the
    // same 0x20 gap as between ASCII cases, so folding that ignored the letter range would wrongly
    // match them. The last two rows show that a bare file name does not find an entry in a folder
    // and that a backslash is not taken for a slash.
    const struct {
        const char* entry;
        bool found;
    } cases[] = {
        {"Textures/Wood.PNG", true},
        {"TEXTURES/WOOD.PNG", true},
        {"textures/wood.png", true},
        {"CAF\xc3\xa9.TXT", true},
        // Letters outside ASCII match only as the very same bytes.
        {"CAF\xc3\x89.TXT", false},
        {"wood.png", false},
        {"textures\\wood.png", false},
    };
    for (const auto& c : cases) {
        Extracted e;
        e.data = utils::zip_extract_file(zip.c_str(), c.entry, &e.size);
        EXPECT_EQ(e.data != nullptr, c.found) << c.entry;
    }
}

TEST_F(ZipTest, ExtractFile_FailsWithZeroSizeForBadArchivesAndNames) {
    const std::string zip = make_zip("good.zip", {{"x.txt", true, bytes_of("some text for x")}});
    // These bytes cannot hold a zip signature by chance: "PK" needs a step down of 5 between
    // neighbours, and sample_bytes only steps up by 7 or 8 modulo 256.
    const std::string garbage = write_file("garbage.zip", sample_bytes(500));
    const std::string empty = write_file("empty.zip", {});
    Bytes cut = read_file(zip);
    // The end record of a zip without a comment is 22 bytes long, so losing 10 leaves it
    // incomplete while the entry's own data stays intact.
    cut.resize(cut.size() - 10);
    const std::string truncated = write_file("truncated.zip", cut);
    fs::create_directories(dir_ / "folder.zip");

    const struct {
        std::string archive;
        const char* entry;
    } cases[] = {
        {zip, "missing.txt"}, {zip, ""},        {zip, nullptr},       {path("nowhere.zip"), "x.txt"},
        {garbage, "x.txt"},   {empty, "x.txt"}, {truncated, "x.txt"}, {path("folder.zip"), "x.txt"},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so a zero left by the case before cannot pass for this one.
        std::uint64_t size = 1234;
        EXPECT_EQ(utils::zip_extract_file(c.archive.c_str(), c.entry, &size), nullptr) << c.archive;
        EXPECT_EQ(size, 0u) << c.archive;
    }
    std::uint64_t size = 1234;
    EXPECT_EQ(utils::zip_extract_file(nullptr, "x.txt", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(ZipTest, ExtractFile_RefusesEntriesWhoseDataWasDamaged) {
    const Bytes payload = sample_bytes(4000);
    for (const bool deflate : {false, true}) {
        Bytes zip = read_file(make_zip("d.zip", {{"e.bin", deflate, payload}}));
        const std::size_t data = first_entry_data_offset(zip);
        // XOR with a non-zero value always changes the byte. Offset 40 lies inside the entry's
        // data, so the headers stay valid. A stored entry keeps its length, which leaves the CRC
        // to reveal the damage; a deflated one may also fail while inflating.
        zip[data + 40] ^= 0x5a;
        const std::string damaged = write_file("damaged.zip", zip);
        std::uint64_t size = 77;
        EXPECT_EQ(utils::zip_extract_file(damaged.c_str(), "e.bin", &size), nullptr) << deflate;
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(utils::zip_extract_file_from_memory(zip.data(), zip.size(), "e.bin", &size), nullptr);
    }
}

TEST_F(ZipTest, ExtractFile_RefusesAnEntryThatClaimsMoreBytesThanItHolds) {
    Bytes zip = read_file(make_zip("claim.zip", {{"e.bin", false, sample_bytes(64)}}));
    // Uncompressed size: offset 22 of the local header, 24 of the central one.
    auto put32 = [&zip](std::size_t at, std::uint32_t v) {
        // Lowest byte first, as zip headers are little-endian: 0x10000000 becomes 00 00 00 10.
        for (int i = 0; i < 4; ++i)
            zip[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    const unsigned char central[] = {'P', 'K', 1, 2};
    // The archive has one entry, so the first central signature is the right one, and its local
    // header starts at offset 0. Both copies of the size get the same claim, 256 MiB for 64 stored
    // bytes, so the refusal cannot come from the headers disagreeing.
    const auto it = std::search(zip.begin(), zip.end(), std::begin(central), std::end(central));
    ASSERT_NE(it, zip.end());
    put32(22, 0x10000000u);
    put32(static_cast<std::size_t>(it - zip.begin()) + 24, 0x10000000u);
    const std::string lying = write_file("lying.zip", zip);
    std::uint64_t size = 5;
    EXPECT_EQ(utils::zip_extract_file(lying.c_str(), "e.bin", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(ZipTest, ExtractFromMemory_ReadsTheArchiveWithoutChangingIt) {
    const Bytes payload = sample_bytes(3000);
    const Bytes zip = read_file(make_zip("m.zip", {{"Maps/Stone.png", true, payload}}));
    const Bytes before = zip;
    Extracted e;
    e.data = utils::zip_extract_file_from_memory(zip.data(), zip.size(), "maps/stone.PNG", &e.size);
    ASSERT_NE(e.data, nullptr);
    EXPECT_EQ(e.bytes(), payload);
    EXPECT_EQ(zip, before);

    std::uint64_t size = 9;
    EXPECT_EQ(utils::zip_extract_file_from_memory(nullptr, zip.size(), "Maps/Stone.png", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(utils::zip_extract_file_from_memory(zip.data(), 0, "Maps/Stone.png", &size), nullptr);
    // The end record sits at the tail of a zip, so the first half has no directory to look names
    // up in.
    EXPECT_EQ(utils::zip_extract_file_from_memory(zip.data(), zip.size() / 2, "Maps/Stone.png", &size),
              nullptr);
    EXPECT_EQ(utils::zip_extract_file_from_memory(zip.data(), zip.size(), nullptr, &size), nullptr);
    EXPECT_EQ(utils::zip_extract_file_from_memory(zip.data(), zip.size(), "nothing", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(ZipTest, ZipKey_UnscramblesEveryEntryUntilCleared) {
    const Bytes plain = bytes_of("the original bytes of a scrambled texture file");
    // Lengths 1, 2 and 8 use every key byte. Length 3 pins down the masking for a length that is
    // not a power of two, where a plain modulo would give other bytes.
    const struct {
        Bytes key;
    } keys[] = {{bytes_of("k")}, {bytes_of("ab")}, {bytes_of("key")}, {bytes_of("eight-by")}};
    for (const auto& k : keys) {
        const Bytes scrambled = scramble(plain, k.key);
        ASSERT_NE(scrambled, plain);
        // Scrambling comes before compression, so the CRC in the archive covers the scrambled
        // bytes. The library therefore has to inflate first and apply the key to the result.
        const std::string zip = make_zip("k.zip", {{"s.bin", true, scrambled}});

        utils::zip_set_decypher_key(k.key.data(), static_cast<std::uint32_t>(k.key.size()));
        Extracted on;
        on.data = utils::zip_extract_file(zip.c_str(), "S.BIN", &on.size);
        ASSERT_NE(on.data, nullptr);
        EXPECT_EQ(on.bytes(), plain) << k.key.size();

        const Bytes zip_bytes = read_file(zip);
        Extracted from_memory;
        from_memory.data = utils::zip_extract_file_from_memory(zip_bytes.data(), zip_bytes.size(), "s.bin",
                                                               &from_memory.size);
        EXPECT_EQ(from_memory.bytes(), plain);

        // Reading the same archive without the key shows that the entry really held scrambled
        // bytes.
        utils::zip_set_decypher_key(nullptr, 0);
        Extracted off;
        off.data = utils::zip_extract_file(zip.c_str(), "s.bin", &off.size);
        EXPECT_EQ(off.bytes(), scrambled);
    }
    // A length of 0 clears the key as well.
    const Bytes key = bytes_of("ab");
    const std::string zip = make_zip("p.zip", {{"p.bin", false, plain}});
    // The entry is not scrambled, so a key that was still set would be applied to plain bytes. The
    // second call passes a valid pointer, which leaves the length alone to do the clearing.
    utils::zip_set_decypher_key(key.data(), 2);
    utils::zip_set_decypher_key(key.data(), 0);
    Extracted e;
    e.data = utils::zip_extract_file(zip.c_str(), "p.bin", &e.size);
    EXPECT_EQ(e.bytes(), plain);
}

TEST_F(ZipTest, ZipKey_IsACopyOfTheCallersBytes) {
    const Bytes plain = bytes_of("copied key");
    Bytes key = bytes_of("xy");
    const std::string zip = make_zip("c.zip", {{"c.bin", false, scramble(plain, key)}});
    utils::zip_set_decypher_key(key.data(), 2);
    // Changed between setting the key and extracting, so a library that kept the caller's pointer
    // would unscramble with "Qy".
    key[0] = 'Q';
    Extracted e;
    e.data = utils::zip_extract_file(zip.c_str(), "c.bin", &e.size);
    EXPECT_EQ(e.bytes(), plain);
}

TEST_F(ZipTest, MemoryZip_OpensUnderFreshIdsAndExtractsUntilClosed) {
    const Bytes a_payload = sample_bytes(2000);
    const std::string a = make_zip("a.zip", {{"tex/a.png", true, a_payload}});
    const std::string b = make_zip("B.zip", {{"b.txt", false, bytes_of("bee")}});

    // This call uses up an id itself. If it returns 7, the two archives must get 8 and 9, so
    // nothing else may draw from GenId in between. The second open passes a null key with length
    // 5, which counts as no key.
    const int before = GenId();
    const int id_a = utils::memory_zip_open(a.c_str(), nullptr, 0);
    const int id_b = utils::memory_zip_open(b.c_str(), nullptr, 5);
    EXPECT_EQ(id_a, before + 1);
    EXPECT_EQ(id_b, before + 2);
    EXPECT_EQ(utils::memory_zip_get(a.c_str()), id_a);
    EXPECT_EQ(utils::memory_zip_get(b.c_str()), id_b);
    EXPECT_EQ(utils::memory_zip_get(path("b.zip").c_str()), 0) << "file names match exactly";
    EXPECT_EQ(utils::memory_zip_get(nullptr), 0);

    // The file may go away: the archive is in memory.
    fs::remove(a);
    Extracted e;
    e.data = utils::memory_zip_extract(id_a, "TEX/A.PNG", &e.size);
    ASSERT_NE(e.data, nullptr);
    EXPECT_EQ(e.bytes(), a_payload);
    std::uint64_t size = 3;
    EXPECT_EQ(utils::memory_zip_extract(id_a, "b.txt", &size), nullptr);
    EXPECT_EQ(size, 0u);
    // An id that was never handed out, as opposed to the closed one tried further down.
    EXPECT_EQ(utils::memory_zip_extract(id_b + 1000, "b.txt", &size), nullptr);

    EXPECT_TRUE(utils::memory_zip_close(id_a));
    EXPECT_FALSE(utils::memory_zip_close(id_a));
    EXPECT_EQ(utils::memory_zip_get(a.c_str()), 0);
    EXPECT_EQ(utils::memory_zip_extract(id_a, "tex/a.png", &size), nullptr);

    // Only b is still open here, so the checks below show that it was dropped too and that closing
    // it again reports false.
    utils::memory_zip_close_all();
    EXPECT_EQ(utils::memory_zip_get(b.c_str()), 0);
    EXPECT_FALSE(utils::memory_zip_close(id_b));
}

TEST_F(ZipTest, MemoryZip_RefusesWhatCannotBeRead) {
    const std::string empty = write_file("empty.zip", {});
    fs::create_directories(dir_ / "folder.zip");
    EXPECT_EQ(utils::memory_zip_open(nullptr, nullptr, 0), 0);
    EXPECT_EQ(utils::memory_zip_open(empty.c_str(), nullptr, 0), 0);
    EXPECT_EQ(utils::memory_zip_open(path("none.zip").c_str(), nullptr, 0), 0);
    EXPECT_EQ(utils::memory_zip_open(path("folder.zip").c_str(), nullptr, 0), 0);
    // Not an archive: held all the same, and fails only when an entry is asked for.
    const std::string text = write_file("text.zip", bytes_of("not a zip"));
    const int id = utils::memory_zip_open(text.c_str(), nullptr, 0);
    EXPECT_NE(id, 0);
    std::uint64_t size = 4;
    EXPECT_EQ(utils::memory_zip_extract(id, "x", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(ZipTest, MemoryZip_KeyUnscramblesTheWholeArchiveAndTheZipKeyTheEntryOnTop) {
    const Bytes plain = sample_bytes(1500);
    const Bytes archive_key = bytes_of("arch");
    const Bytes entry_key = bytes_of("en");
    // The layers go on from the inside out: entry bytes scrambled with entry_key, then zipped,
    // then the whole file scrambled with archive_key. Reading takes them off in reverse, the
    // archive key at open and the zip key at extraction.
    const Bytes zip = read_file(make_zip("inner.zip", {{"e.bin", true, scramble(plain, entry_key)}}));
    const std::string scrambled = write_file("scrambled.zip", scramble(zip, archive_key));

    const int id = utils::memory_zip_open(scrambled.c_str(), archive_key.data(), archive_key.size());
    ASSERT_NE(id, 0);
    Extracted once;
    once.data = utils::memory_zip_extract(id, "e.bin", &once.size);
    // No zip key is set yet, so only the outer layer is gone.
    EXPECT_EQ(once.bytes(), scramble(plain, entry_key));

    // Set after the archive was opened and still in force for it, so the zip key is looked up at
    // extraction, not fixed at open.
    utils::zip_set_decypher_key(entry_key.data(), static_cast<std::uint32_t>(entry_key.size()));
    Extracted twice;
    twice.data = utils::memory_zip_extract(id, "e.bin", &twice.size);
    EXPECT_EQ(twice.bytes(), plain);

    // Opened without its key the archive is unreadable.
    const int raw = utils::memory_zip_open(scrambled.c_str(), nullptr, 0);
    EXPECT_EQ(utils::memory_zip_extract(raw, "e.bin", nullptr), nullptr);
}

TEST_F(ZipTest, PlainNamedShortcutsExtractAndFree) {
    const std::string zip = make_zip("s.zip", {{"Readme.TXT", true, bytes_of("read me")}});
    std::uint64_t size = 0;
    // Held as a raw pointer so that the result of ZipFree can be checked; an Extracted would free
    // the buffer a second time.
    unsigned char* data = ZipExtractFile(zip.c_str(), "readme.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "read me");
    EXPECT_TRUE(ZipFree(data));
    EXPECT_FALSE(ZipFree(nullptr));
    EXPECT_FALSE(utils::zip_free(nullptr));
    EXPECT_EQ(ZipExtractFile(zip.c_str(), "other.txt", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

} // namespace
} // namespace qvk
