// AES against the openssl command line tool, Base64 against RFC 4648 and
// Python's strict decoder, and the byte scrambler on buffers and files.
#include "qvk/utils/aes.h"
#include "qvk/utils/base64.h"
#include "qvk/utils/cipher.h"
#include "qvk/utils/files.h"
#include "qvk/utils/scrambler.h"
#include "qvk/utils/scrambler_default_key.h"

#include <gtest/gtest.h>

#include "common/reference_tools.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Deleter for the buffers that the AES and Base64 calls return, which go back through
// file_content_free rather than delete. A unique_ptr does not run its deleter on null, so a
// refused call needs no cleanup of its own.
struct Freed {
    void operator()(void* buffer) const { utils::file_content_free(buffer); }
};
template <typename T> using Owned = std::unique_ptr<T, Freed>;

// Debian's own programs by full path: a PATH may put other copies first.
constexpr const char* OPENSSL = "/usr/bin/openssl";
constexpr const char* SHA256SUM = "/usr/bin/sha256sum";
constexpr const char* PYTHON = "/usr/bin/python3";

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file.
// A tool started by the next statement therefore reads the complete contents. An existing file is
// replaced, not extended.
void write_file(const fs::path& path, const void* bytes, std::size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// A path that cannot be opened gives an empty vector, not an exception, so a missing result shows
// up as a mismatch in the comparison that follows.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string to_hex(const void* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // The byte is read as unsigned, so the shift gives an index of 0 to 15 for high bytes too:
        // 0xE9 becomes digits[14] and digits[9], "e9".
        const auto b = static_cast<const std::uint8_t*>(bytes)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// --- AES -------------------------------------------------------------------------

struct OpensslAes {
    fs::path dir;
    // The 32-byte AES key as 64 hex digits, the form openssl's -K option takes.
    std::string key_hex;

    // The key is the SHA-256 of the password. The file is written without a line end, because
    // sha256sum hashes each byte of it and a newline would give a different key.
    OpensslAes(const std::string& password) : dir(test::make_temp_dir("aes")) {
        write_file(dir / "password", password.data(), password.size());
        const std::string line =
            qvk::test::tool_output(std::string(SHA256SUM) + " '" + (dir / "password").string() + "'");
        // The tool prints the digest first and the file name after it; 64 digits are the 32 digest
        // bytes.
        key_hex = line.substr(0, 64);
    }
    // The directory lasts as long as the object, so encrypt can be called repeatedly on one
    // instance.
    ~OpensslAes() { fs::remove_all(dir); }

    // `plain` must already be a whole number of blocks: the tool runs without padding.
    Bytes encrypt(const Bytes& plain, const std::string& iv_hex) const {
        // Each call overwrites the same two files, so calls must follow one another. The result is
        // returned as a copy and is not affected by the next call.
        write_file(dir / "plain", plain.data(), plain.size());
        // Giving -K and -iv directly keeps openssl from deriving a key from a passphrase by its
        // own scheme. With -nopad the output is exactly as long as the input, and a partial last
        // block would make the tool fail.
        qvk::test::tool_output(std::string(OPENSSL) + " enc -aes-256-cbc -nopad -K " + key_hex + " -iv " +
                               iv_hex + " -in '" + (dir / "plain").string() + "' -out '" +
                               (dir / "cipher").string() + "'");
        return read_file(dir / "cipher");
    }
};

std::string printable_text(std::size_t length, unsigned seed) {
    // Characters run from 32 to 126 (' ' + 94), so the text holds no zero byte. That matters
    // because the encryption call takes a C string without a length, and a zero inside it would
    // end the text early. A fixed seed gives the same text in each run.
    std::mt19937 generator(seed);
    std::string text(length, ' ');
    for (char& c : text)
        c = static_cast<char>(' ' + generator() % 95);
    return text;
}

TEST(Aes, EncryptsLikeOpensslAndDecryptsBack) {
    const char* password = "correct horse battery staple";
    // Only the first 16 bytes of the IV text count.
    const char* iv = "0123456789abcdef and more";
    const OpensslAes reference(password);
    // The lengths sit on both sides of the 16-byte block borders, with the empty text and a longer
    // one at the ends.
    for (const std::size_t length : {0, 1, 15, 16, 17, 33, 1000}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        const std::string text = printable_text(length, static_cast<unsigned>(length));
        // A value no case expects, so the empty text passes only if the call really writes a
        // length of 0.
        std::uint64_t cipher_length = 12345;
        const Owned<unsigned char> cipher(
            utils::aes256_encrypt_cbc(password, iv, text.c_str(), &cipher_length));
        ASSERT_NE(cipher, nullptr);
        // Rounds up to whole blocks: 17 gives 32 / 16 * 16 = 32, while 16 gives 31 / 16 * 16 = 16.
        // A text that already fills its blocks gains no extra one, unlike PKCS#7 padding.
        const std::size_t padded = (length + 15) / 16 * 16;
        ASSERT_EQ(cipher_length, padded);

        Bytes plain(text.begin(), text.end());
        // The padding is zero bytes, added here by hand because openssl runs with -nopad.
        plain.resize(padded, 0);
        const Bytes expected = reference.encrypt(plain, to_hex("0123456789abcdef", 16));
        EXPECT_EQ(Bytes(cipher.get(), cipher.get() + cipher_length), expected);

        // The ciphertext does not record how long the text was, so decryption gives back the
        // padded blocks. The result is compared with plain, zeros included, and not with text.
        const Owned<unsigned char> back(utils::aes256_decrypt_cbc(password, iv, cipher.get(), cipher_length));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Bytes(back.get(), back.get() + cipher_length), plain);
        // This reads one byte past cipher_length, so the returned buffer has to be at least one
        // byte longer than the data.
        EXPECT_EQ(back.get()[cipher_length], 0) << "a zero follows the decrypted bytes";
    }
}

TEST(Aes, ShortIvIsZeroFilledAndNeverReadPast) {
    const OpensslAes reference("pw");
    // Exactly one block, so text padding plays no part and the IV alone decides the result.
    const std::string text = "sixteen bytes!!!";
    std::uint64_t length = 0;
    // The IV text lives in an exact-size heap block so a read past it trips ASan.
    const auto iv = std::make_unique<char[]>(4);
    // Four bytes are copied, the terminator included. The IV used must be 61 62 63 followed by
    // thirteen zero bytes, which is the hex text given to the reference below.
    std::memcpy(iv.get(), "abc", 4);
    const Owned<unsigned char> cipher(utils::aes256_encrypt_cbc("pw", iv.get(), text.c_str(), &length));
    ASSERT_NE(cipher, nullptr);
    const Bytes expected =
        reference.encrypt(Bytes(text.begin(), text.end()), "61626300000000000000000000000000");
    EXPECT_EQ(Bytes(cipher.get(), cipher.get() + length), expected);

    const Owned<unsigned char> empty_iv(utils::aes256_encrypt_cbc("pw", "", text.c_str(), &length));
    ASSERT_NE(empty_iv, nullptr);
    EXPECT_EQ(Bytes(empty_iv.get(), empty_iv.get() + length),
              reference.encrypt(Bytes(text.begin(), text.end()), std::string(32, '0')));
}

TEST(Aes, RejectsMissingTextsAndPartialBlocks) {
    // The 99 must survive the three refused calls, which shows that a refusal does not write the
    // length.
    std::uint64_t length = 99;
    EXPECT_EQ(utils::aes256_encrypt_cbc(nullptr, "iv", "text", &length), nullptr);
    EXPECT_EQ(utils::aes256_encrypt_cbc("pw", nullptr, "text", &length), nullptr);
    EXPECT_EQ(utils::aes256_encrypt_cbc("pw", "iv", nullptr, &length), nullptr);
    EXPECT_EQ(length, 99u);

    // Three whole blocks, so each bad length below lies inside the buffer and is refused for not
    // being a multiple of 16. The contents do not matter.
    const Bytes cipher(48, 0x5A);
    for (const std::uint64_t bad : {1, 15, 17, 47})
        EXPECT_EQ(utils::aes256_decrypt_cbc("pw", "iv", cipher.data(), bad), nullptr) << bad;
    // The length of 16 is valid in these three calls, which leaves the null argument as the one
    // reason to refuse.
    EXPECT_EQ(utils::aes256_decrypt_cbc(nullptr, "iv", cipher.data(), 16), nullptr);
    EXPECT_EQ(utils::aes256_decrypt_cbc("pw", nullptr, cipher.data(), 16), nullptr);
    EXPECT_EQ(utils::aes256_decrypt_cbc("pw", "iv", nullptr, 16), nullptr);

    // Nothing to decrypt still gives a (terminated) buffer.
    const Owned<unsigned char> empty(utils::aes256_decrypt_cbc("pw", "iv", cipher.data(), 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty.get()[0], 0);
}

// --- Base64 ----------------------------------------------------------------------

std::string encode(const std::string& bytes) {
    // The length is passed separately, so zero bytes in the input are encoded like others. The
    // result is read up to its terminator, which suits Base64 text.
    const Owned<char> text(utils::base64_encode_buffer(bytes.data(), bytes.size()));
    return text ? std::string(text.get()) : "<null>";
}

// "<null>" for a rejected text.
std::string decode(const std::string& text) {
    // The decoded bytes may contain zeros, so the string is built from this length and not up to
    // the first zero.
    std::uint64_t length = 0;
    const Owned<unsigned char> bytes(utils::base64_decode_buffer(text.c_str(), &length));
    // Must come before the terminator check, which would otherwise index a null pointer.
    if (!bytes) return "<null>";
    EXPECT_EQ(bytes.get()[length], 0) << "a zero follows the decoded bytes";
    return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

TEST(Base64, Rfc4648VectorsBothWays) {
    // Lengths 0 to 6 cover each padding form. For "f", 0x66 is 01100110: the first six bits are
    // 25, 'Z'; the other two, filled with zeros, make 100000, which is 32, 'g'; two '=' complete
    // the group of four.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(encode(bytes), text);
        EXPECT_EQ(decode(text), bytes);
    }
    // Takes each byte value through once, zero and those above 0x7F included. As 256 = 85 * 3 + 1,
    // the encoding also ends in a padded group.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(decode(encode(all)), all);
    EXPECT_EQ(utils::base64_encode_buffer(nullptr, 3), nullptr);
    EXPECT_EQ(utils::base64_decode_buffer(nullptr, nullptr), nullptr);
}

// Valid encodings and damaged copies of them, decoded by us and by Python's
// b64decode(validate=True): both accept the same texts with the same bytes.
TEST(Base64, DecodesExactlyWhatPythonAccepts) {
    // Hand-made edge cases: missing, surplus and misplaced padding, data after padding, and white
    // space. "TR==" differs from "TQ==" just in the bits left over after the first byte, so it
    // shows whether these are ignored or refused.
    std::vector<std::string> texts = {"TWE",      "T===", "====", "=TWE",   "TW=E", "TQ=A",
                                      "TQ==TWFu", "TR==", "TWF=", "TQ==\n", "T Q=", "TQ"};
    std::mt19937 generator(11);
    // Lengths 1 to 12 pass through each remainder modulo 3, so the valid texts end in two, one or
    // no '='.
    for (std::size_t length = 1; length <= 12; ++length) {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(generator());
        const std::string good = encode(bytes);
        texts.push_back(good);
        for (const char damage : {'=', ' ', '\n', '-', '_', '.', '\x80'}) {
            // Damages the first, a middle and the last two characters, where padding may stand.
            // The shortest encoding has four characters, so size() - 2 cannot wrap below zero.
            // Putting '=' over an existing '=' leaves the text valid, and then both decoders must
            // accept it.
            for (const std::size_t at : {std::size_t{0}, good.size() / 2, good.size() - 2, good.size() - 1}) {
                std::string bad = good;
                bad[at] = damage;
                texts.push_back(bad);
            }
        }
    }
    const fs::path dir = test::make_temp_dir("base64");
    {
        // The list is a local of this inner block so that it is closed before Python opens the
        // file. Texts are written as hex because some contain line ends or bytes outside ASCII,
        // which would upset a list with one text per line.
        std::ofstream list(dir / "texts", std::ios::binary);
        for (const std::string& t : texts)
            list << to_hex(t.data(), t.size()) << '\n';
    }
    // Prints one line per text in input order: the decoded bytes as hex, or <null> when Python
    // refuses the text. The comparison loop relies on this pairing by position.
    const std::string script = "import base64,binascii,sys\n"
                               "for line in open(sys.argv[1]):\n"
                               "    text = bytes.fromhex(line.strip())\n"
                               "    try: print(base64.b64decode(text, validate=True).hex())\n"
                               "    except (binascii.Error, ValueError): print('<null>')\n";
    write_file(dir / "check.py", script.data(), script.size());
    const std::string answers = qvk::test::tool_output(
        std::string(PYTHON) + " '" + (dir / "check.py").string() + "' '" + (dir / "texts").string() + "'");
    std::size_t start = 0;
    for (const std::string& text : texts) {
        const std::size_t end = answers.find('\n', start);
        // Stops the test if the script ended early; otherwise the npos in end would spoil the
        // positions used for the remaining texts.
        ASSERT_NE(end, std::string::npos);
        const std::string python = answers.substr(start, end - start);
        start = end + 1;
        const std::string ours = decode(text);
        EXPECT_EQ(ours == "<null>" ? ours : to_hex(ours.data(), ours.size()), python)
            << "text " << to_hex(text.data(), text.size());
    }
    fs::remove_all(dir);
}

// --- Scrambler ---------------------------------------------------------------------

Bytes random_bytes(std::size_t size, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so a failure can be repeated with
    // the same bytes. The cast keeps the low 8 bits of each number.
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

TEST(Scrambler, ScrambleMatchesFormatAndUnscrambleUndoesIt) {
    const Bytes plain = random_bytes(1000, 1);
    // The substitution table: each byte is XORed with a key byte and the result is the index into
    // this table.
    const std::uint8_t* s = utils::scrambler_table();
    // The format masks the key position with key_length - 1 instead of taking a remainder. The two
    // agree for powers of two, but a 3-byte key has mask 2 and gives positions 0, 0, 2, 2, 0,
    // where a remainder would give 0, 1, 2, 0, 1. Lengths of both kinds pin this down.
    for (const std::size_t key_length : {1, 2, 3, 7, 119, 128}) {
        SCOPED_TRACE("key of " + std::to_string(key_length) + " bytes");
        const Bytes key = random_bytes(key_length, static_cast<unsigned>(key_length) + 100);
        // Works on a copy, since both calls change the buffer in place and plain is needed for the
        // comparisons.
        Bytes bytes = plain;
        utils::cypher_buffer_xor_rot(bytes.data(), static_cast<std::uint32_t>(bytes.size()), key.data(),
                                     static_cast<std::uint32_t>(key.size()));
        for (std::size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(bytes[i], s[plain[i] ^ key[i & (key_length - 1)]]) << "byte " << i;
        utils::decypher_buffer_xor_rot(bytes.data(), static_cast<std::uint32_t>(bytes.size()), key.data(),
                                       static_cast<std::uint32_t>(key.size()));
        EXPECT_EQ(bytes, plain);
    }
}

TEST(Scrambler, MissingPartsLeaveBuffersAlone) {
    const Bytes key = {1, 2};
    Bytes bytes = {10, 20, 30};
    const Bytes before = bytes;
    // Each of the four calls lacks one thing: the buffer, the key, the buffer length, the key
    // length. The first must simply return, and the others must leave the bytes as they are.
    utils::cypher_buffer_xor_rot(nullptr, 3, key.data(), 2);
    utils::cypher_buffer_xor_rot(bytes.data(), 3, nullptr, 2);
    utils::cypher_buffer_xor_rot(bytes.data(), 0, key.data(), 2);
    utils::cypher_buffer_xor_rot(bytes.data(), 3, key.data(), 0);
    EXPECT_EQ(bytes, before);
}

// Gives each test a new directory of its own, so files_in_dir counts just what that test and the
// calls in it created.
class CipherFile : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::make_temp_dir("cipher_file"); }
    void TearDown() override { fs::remove_all(dir_); }
    // Returns a temporary string. Its c_str() stays valid until the end of the full expression,
    // which is long enough for use as a call argument.
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::size_t files_in_dir() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    fs::path dir_;
};

TEST_F(CipherFile, RoundTripsAcrossReadBlocks) {
    // Longer than one read block, so stream positions must carry across blocks.
    const Bytes plain = random_bytes((3 << 20) + 5, 2);
    write_file(path("plain"), plain.data(), plain.size());
    const unsigned char key[] = {0x5C, 0xA3};
    ASSERT_TRUE(utils::cipher_file(path("plain").c_str(), path("scrambled").c_str(), key, 2, true));

    // The expected bytes come from one call over the whole buffer, where the key position runs on
    // from start to end. The file form matches only if its key position does not depend on where
    // its read blocks begin.
    Bytes expected = plain;
    utils::cypher_buffer_xor_rot(expected.data(), static_cast<std::uint32_t>(expected.size()), key, 2);
    EXPECT_EQ(read_file(path("scrambled")), expected);

    ASSERT_TRUE(utils::cipher_file(path("scrambled").c_str(), path("back").c_str(), key, 2, false));
    EXPECT_EQ(read_file(path("back")), plain);
    // The three are plain, scrambled and back; a leftover working file would make it four.
    EXPECT_EQ(files_in_dir(), 3u) << "no temporary file is left behind";
}

TEST_F(CipherFile, DefaultKeyZeroLengthKeyAndSameFile) {
    const Bytes plain = random_bytes(5000, 3);
    write_file(path("plain"), plain.data(), plain.size());

    ASSERT_EQ(utils::scrambler_default_key_length, 119u);
    // A null key selects the default key, and the length of 0 passed with it has no effect. This
    // differs from the case below, where a real key with length 0 gives an unchanged copy.
    ASSERT_TRUE(utils::cipher_file(path("plain").c_str(), path("default").c_str(), nullptr, 0, true));
    Bytes expected = plain;
    utils::cypher_buffer_xor_rot(expected.data(), static_cast<std::uint32_t>(expected.size()),
                                 utils::scrambler_default_key, utils::scrambler_default_key_length);
    EXPECT_EQ(read_file(path("default")), expected);

    const unsigned char key[] = {7};
    ASSERT_TRUE(utils::cipher_file(path("plain").c_str(), path("copy").c_str(), key, 0, true));
    EXPECT_EQ(read_file(path("copy")), plain);

    // In place: the input is read before the result replaces it.
    ASSERT_TRUE(utils::cipher_file(path("default").c_str(), path("default").c_str(), nullptr, 0, false));
    EXPECT_EQ(read_file(path("default")), plain);
}

TEST_F(CipherFile, FailuresLeaveTheOutputUntouched) {
    const std::string kept = "kept as it was";
    write_file(path("out"), kept.data(), kept.size());
    write_file(path("empty"), "", 0);
    const unsigned char key[] = {1, 2, 3};
    EXPECT_FALSE(utils::cipher_file(path("missing").c_str(), path("out").c_str(), key, 3, true));
    // An empty input file counts as a failure and does not produce an empty output.
    EXPECT_FALSE(utils::cipher_file(path("empty").c_str(), path("out").c_str(), key, 3, true));
    // A read that fails part way (a directory opens but does not read).
    EXPECT_FALSE(utils::cipher_file(dir_.c_str(), path("out").c_str(), key, 3, true));
    EXPECT_FALSE(utils::cipher_file(nullptr, path("out").c_str(), key, 3, true));
    // Here "out" serves as an existing, readable input, so the null output path is what makes the
    // call fail; the next call fails on the missing output directory.
    EXPECT_FALSE(utils::cipher_file(path("out").c_str(), nullptr, key, 3, true));
    EXPECT_FALSE(utils::cipher_file(path("out").c_str(), path("no_such_dir/out").c_str(), key, 3, true));
    const Bytes now = read_file(path("out"));
    EXPECT_EQ(std::string(now.begin(), now.end()), kept);
    // The two are "out" and "empty", both made by the test itself.
    EXPECT_EQ(files_in_dir(), 2u) << "no temporary file is left behind";
}

} // namespace
} // namespace qvk
