#include "qvk/utils/digest_context_private.h"

#include <openssl/crypto.h>
#include <openssl/provider.h>

namespace qvk::utils {

namespace {

OSSL_LIB_CTX* make_context() {
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    if (context == nullptr) return nullptr;
    if (OSSL_PROVIDER_load(context, "default") == nullptr) {
        OSSL_LIB_CTX_free(context);
        return nullptr;
    }
    return context;
}

} // namespace

OSSL_LIB_CTX* crypto_library_context() {
    // Left to the process's end: digests may run from destructors at exit.
    static OSSL_LIB_CTX* const context = make_context();
    return context;
}

} // namespace qvk::utils
