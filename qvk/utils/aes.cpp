// AES through EVP, for AES-NI and a constant-time implementation (table AES
// leaks key bits through the cache). EVP's own padding stays off: the format
// has its own zero fill.
#include "qvk/utils/aes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "qvk/utils/digest.h"
#include "qvk/utils/digest_context_private.h"
#include "qvk/utils/files.h"

namespace qvk::utils {

namespace {

constexpr std::uint64_t block_size = 16;
// EVP counts in int: longer buffers go through in parts of whole blocks.
constexpr std::uint64_t largest_part = (std::numeric_limits<int>::max() / block_size) * block_size;

const EVP_CIPHER* aes256_cbc() {
    struct Fetched {
        EVP_CIPHER* cipher = nullptr;
        Fetched() {
            if (OSSL_LIB_CTX* context = crypto_library_context())
                cipher = EVP_CIPHER_fetch(context, "AES-256-CBC", nullptr);
        }
    };
    // Kept for the life of the process, like the library context.
    static const Fetched* const fetched = new Fetched();
    return fetched->cipher;
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

struct BufferFree {
    void operator()(unsigned char* buffer) const { file_content_free(buffer); }
};
using Buffer = std::unique_ptr<unsigned char, BufferFree>;

// One CBC pass from `in` to `out` (distinct buffers, `size` bytes each) and,
// when `tail` is given, one more block from it: the zero-filled end of the text.
class CbcPass {
public:
    CbcPass(const char* password, const char* iv_text, bool encrypt) {
        const EVP_CIPHER* cipher = aes256_cbc();
        unsigned char key[sha256_digest_size];
        if (cipher == nullptr || !context_ ||
            !sha256_from_buffer(password, std::char_traits<char>::length(password), key, nullptr))
            return;
        // Never read past the IV text's terminator.
        unsigned char iv[block_size] = {};
        std::memcpy(iv, iv_text, ::strnlen(iv_text, block_size));
        ok_ = EVP_CipherInit_ex2(context_.get(), cipher, key, iv, encrypt ? 1 : 0, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(context_.get(), 0) == 1;
        OPENSSL_cleanse(key, sizeof key);
    }

    bool run(const unsigned char* in, unsigned char* out, std::uint64_t size) {
        for (std::uint64_t done = 0; ok_ && done < size;) {
            const std::uint64_t part = std::min(size - done, largest_part);
            int written = 0;
            ok_ = EVP_CipherUpdate(context_.get(), out + done, &written, in + done, static_cast<int>(part)) ==
                      1 &&
                  static_cast<std::uint64_t>(written) == part;
            done += part;
        }
        return ok_;
    }

    bool finish() {
        unsigned char none[block_size];
        int tail = 0;
        return ok_ && EVP_CipherFinal_ex(context_.get(), none, &tail) == 1 && tail == 0;
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context_{EVP_CIPHER_CTX_new()};
    bool ok_ = false;
};

} // namespace

unsigned char* aes256_encrypt_cbc(const char* password, const char* iv, const char* plain,
                                  std::uint64_t* out_length) {
    if (password == nullptr || iv == nullptr || plain == nullptr) return nullptr;
    const std::uint64_t n = std::char_traits<char>::length(plain);
    const std::uint64_t whole = n / block_size * block_size;
    const std::uint64_t m = (n + block_size - 1) / block_size * block_size;
    // One byte more, so an empty text still gets a buffer.
    Buffer bytes(static_cast<unsigned char*>(std::malloc(m + 1)));
    if (!bytes) return nullptr;
    unsigned char last[block_size] = {};
    std::memcpy(last, plain + whole, n - whole);
    CbcPass pass(password, iv, true);
    const auto* in = reinterpret_cast<const unsigned char*>(plain);
    if (!pass.run(in, bytes.get(), whole) || !pass.run(last, bytes.get() + whole, m - whole) ||
        !pass.finish())
        return nullptr;
    bytes.get()[m] = 0;
    if (out_length != nullptr) *out_length = m;
    return bytes.release();
}

unsigned char* aes256_decrypt_cbc(const char* password, const char* iv, const unsigned char* cipher,
                                  std::uint64_t length) {
    if (password == nullptr || iv == nullptr || cipher == nullptr) return nullptr;
    if (length % block_size != 0) return nullptr;
    Buffer bytes(static_cast<unsigned char*>(std::malloc(length + 1)));
    if (!bytes) return nullptr;
    CbcPass pass(password, iv, false);
    if (!pass.run(cipher, bytes.get(), length) || !pass.finish()) return nullptr;
    bytes.get()[length] = 0;
    return bytes.release();
}

} // namespace qvk::utils
