#pragma once
// The OpenSSL library context the digests and ciphers fetch their algorithms
// from: our own, with the default provider, so no host configuration (a
// FIPS-only provider, a policy without MD5) changes what they answer.
// Internal to the library.
#include <openssl/types.h>

namespace qvk::utils {

// Null when OpenSSL could not make one; created once, never freed.
OSSL_LIB_CTX* crypto_library_context();

} // namespace qvk::utils
