// The digests run on OpenSSL's libcrypto through EVP, for its SHA-NI and
// assembler code. Each algorithm is fetched once from our own library context
// and kept for the life of the process.
#include "qvk/utils/digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>

#include "qvk/utils/digest_context_private.h"
#include "qvk/utils/file_blocks.h"

namespace qvk::utils {

namespace {

// The values index both the `algorithms` table and the fetched digests; `count` is only their size
// and must stay last.
enum class Algorithm { md5, sha1, sha256, sha512, count };

struct AlgorithmInfo {
    const char* name;
    std::size_t digest_size;
};

// Rows must stand in the order of the enum, because they are found by position. Each size must
// equal what the named digest produces, since publish copies that many bytes.
constexpr std::array<AlgorithmInfo, static_cast<std::size_t>(Algorithm::count)> algorithms = {{
    {"MD5", md5_digest_size},
    {"SHA1", sha1_digest_size},
    {"SHA256", sha256_digest_size},
    {"SHA512", sha512_digest_size},
}};

// Never freed: digests may run from other libraries' destructors at exit.
class Digests {
public:
    // Without a context, or when a fetch fails, the entry stays null; digest_buffer and
    // digest_file turn that into false.
    Digests() {
        OSSL_LIB_CTX* context = crypto_library_context();
        if (context == nullptr) return;
        for (std::size_t i = 0; i < algorithms.size(); ++i)
            md_[i] = EVP_MD_fetch(context, algorithms[i].name, nullptr);
    }
    const EVP_MD* md(Algorithm a) const { return md_[static_cast<std::size_t>(a)]; }

private:
    std::array<EVP_MD*, algorithms.size()> md_{};
};

// The first call from any thread builds the set, and the language makes other threads wait for it.
// Later calls only index into it. A digest that failed to fetch is not tried again, so it stays
// unavailable until the process ends.
const EVP_MD* fetch(Algorithm a) {
    static const Digests* digests = new Digests();
    return digests->md(a);
}

std::size_t digest_size(Algorithm a) {
    return algorithms[static_cast<std::size_t>(a)].digest_size;
}

// Called only once a digest is complete, which is what keeps the caller's outputs untouched on
// failure. out_digest needs room for the algorithm's size, out_text for twice that plus one.
void publish(Algorithm a, const unsigned char* digest, std::uint8_t* out_digest, char* out_text) {
    const std::size_t size = digest_size(a);
    if (out_digest != nullptr)
        for (std::size_t i = 0; i < size; ++i)
            out_digest[i] = digest[i];
    if (out_text != nullptr) digest_to_hex(digest, size, out_text);
}

// Hashes into a local array and publishes only on success. Null bytes are refused even with length
// 0, so an empty message needs a non-null pointer.
bool digest_buffer(Algorithm a, const void* bytes, std::uint64_t length, std::uint8_t* out_digest,
                   char* out_text) {
    const EVP_MD* md = fetch(a);
    if (bytes == nullptr || md == nullptr) return false;
    // EVP_MAX_MD_SIZE covers the largest digest here, the 64 bytes of SHA-512.
    unsigned char digest[EVP_MAX_MD_SIZE];
    if (EVP_Digest(bytes, length, digest, nullptr, md, nullptr) != 1) return false;
    publish(a, digest, out_digest, out_text);
    return true;
}

// Lets unique_ptr release the context on every early return of digest_file.
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The same contract as digest_buffer, but the message is fed block by block into one running
// context, so the result does not depend on where the blocks are cut.
bool digest_file(Algorithm a, const char* path, std::uint8_t* out_digest, char* out_text) {
    const EVP_MD* md = fetch(a);
    if (path == nullptr || md == nullptr) return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex2(context.get(), md, nullptr) != 1) return false;
    // A failed update makes the callback return false, so it ends as a failed read does.
    const bool read = file_read_blocks(path, [&](const std::uint8_t* block, std::size_t size) {
        return EVP_DigestUpdate(context.get(), block, size) == 1;
    });
    unsigned char digest[EVP_MAX_MD_SIZE];
    // The read result is tested first: a file read only part way must not yield the digest of its
    // beginning.
    if (!read || EVP_DigestFinal_ex(context.get(), digest, nullptr) != 1) return false;
    publish(a, digest, out_digest, out_text);
    return true;
}

} // namespace

// The high half of a byte comes first, so 0xA5 becomes "a5". `out` must not overlap `bytes`:
// writing the two digits of one byte would overwrite input not yet read.
void digest_to_hex(const std::uint8_t* bytes, std::size_t size, char* out) {
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * size] = '\0';
}

// out_digest is passed on unchecked because publish skips a null one, so a caller may ask for the
// text alone.
bool md5_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest, char* out_text) {
    return digest_buffer(Algorithm::md5, bytes, length, out_digest, out_text);
}

bool md5_from_str(const char* text, std::uint8_t* out_digest, char* out_text) {
    // Must come before the length is measured, which would read through the null pointer.
    if (text == nullptr) return false;
    return digest_buffer(Algorithm::md5, text, std::char_traits<char>::length(text), out_digest, out_text);
}

bool md5_from_file(const char* path, std::uint8_t* out_digest, char* out_text) {
    return digest_file(Algorithm::md5, path, out_digest, out_text);
}

// The SHA forms need somewhere to put the digest.

bool sha1_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest, char* out_text) {
    // The null test comes first, so a missing digest pointer costs no hashing and leaves out_text
    // unwritten too.
    return out_digest != nullptr && digest_buffer(Algorithm::sha1, bytes, length, out_digest, out_text);
}

bool sha1_from_file(const char* path, std::uint8_t* out_digest, char* out_text) {
    return out_digest != nullptr && digest_file(Algorithm::sha1, path, out_digest, out_text);
}

bool sha256_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest, char* out_text) {
    return out_digest != nullptr && digest_buffer(Algorithm::sha256, bytes, length, out_digest, out_text);
}

// Forwards to the plain form, so a change there reaches all three names.
bool sha256_v2_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest,
                           char* out_text) {
    return sha256_from_buffer(bytes, length, out_digest, out_text);
}

bool sha256_v3_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest,
                           char* out_text) {
    return sha256_from_buffer(bytes, length, out_digest, out_text);
}

bool sha256_from_file(const char* path, std::uint8_t* out_digest, char* out_text) {
    return out_digest != nullptr && digest_file(Algorithm::sha256, path, out_digest, out_text);
}

bool sha256_v2_from_file(const char* path, std::uint8_t* out_digest, char* out_text) {
    return sha256_from_file(path, out_digest, out_text);
}

bool sha256_v3_from_file(const char* path, std::uint8_t* out_digest, char* out_text) {
    return sha256_from_file(path, out_digest, out_text);
}

bool sha512_v3_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest,
                           char* out_text) {
    return out_digest != nullptr && digest_buffer(Algorithm::sha512, bytes, length, out_digest, out_text);
}

// Needs 64 bytes at out_digest and, if given, 129 characters at out_text.
bool sha512_v3_from_file(const char* path, std::uint8_t* out_digest, char* out_text) {
    return out_digest != nullptr && digest_file(Algorithm::sha512, path, out_digest, out_text);
}

} // namespace qvk::utils
