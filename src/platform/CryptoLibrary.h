#pragma once

#include "platform/OptionalLibrary.h"

#include <openssl/evp.h>

#include <QString>

namespace corvel {

// The libcrypto functions of the SHA-256 digest and the Ed25519 check, loaded on first use rather than
// linked into the program: a start that neither hashes a recording nor checks an update feed (a new
// user's, most idle ones) then never loads libcrypto, 1.4 MB of which sat resident in an idle app.
// The library stays loaded for the life of the process. Thread-safe.
class CryptoLibrary final {
public:
    // The loaded functions, or nullptr when the library or a function is missing (loadError() says
    // which).
    static const CryptoLibrary* instance();
    static QString loadError();

    decltype(&::EVP_MD_CTX_new) mdContextNew = nullptr;
    decltype(&::EVP_MD_CTX_free) mdContextFree = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_DigestInit_ex) digestInit = nullptr;
    decltype(&::EVP_DigestUpdate) digestUpdate = nullptr;
    decltype(&::EVP_DigestFinal_ex) digestFinal = nullptr;
    decltype(&::EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&::EVP_PKEY_free) keyFree = nullptr;
    decltype(&::EVP_DigestVerifyInit) digestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerify) digestVerify = nullptr;

private:
    friend class OptionalLibrary<CryptoLibrary>;

    CryptoLibrary() = default;
    // Loads the library and every function; an empty text when all were found, else what was not.
    QString load();
};

} // namespace corvel
