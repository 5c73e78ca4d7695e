/*
 * Opens libcrypto at run time and fills the function pointers that callers reach through the one
 * shared instance. A load counts as successful only when every listed function was found.
 */
#include "platform/CryptoLibrary.h"

#include "platform/DynamicLibrary.h"

#include <openssl/opensslv.h>

#include <QStringList>

// Two levels are needed because # does not expand its argument: with major version 3 the pair
// yields "3", while the inner macro alone would yield the text OPENSSL_VERSION_MAJOR.
#define CORVEL_CRYPTO_STRINGIFY_(x) #x
#define CORVEL_CRYPTO_STRINGIFY(x) CORVEL_CRYPTO_STRINGIFY_(x)

namespace corvel {

namespace {

// The soname of the version the headers describe.
constexpr const char* kLibrary = "libcrypto.so." CORVEL_CRYPTO_STRINGIFY(OPENSSL_VERSION_MAJOR);

} // namespace

const CryptoLibrary* CryptoLibrary::instance() {
    return OptionalLibrary<CryptoLibrary>::instance();
}

QString CryptoLibrary::loadError() {
    return OptionalLibrary<CryptoLibrary>::loadError();
}

QString CryptoLibrary::load() {
    // Never closed: a digest may be in use on any thread until the process ends.
    const DynamicLibrary library(kLibrary);
    if (!library.isOpen()) {
        return library.error();
    }
    // Collected over all lookups, so the error names every absent function and not just the first.
    QStringList missing;
    library.resolve("EVP_MD_CTX_new", mdContextNew, missing);
    library.resolve("EVP_MD_CTX_free", mdContextFree, missing);
    library.resolve("EVP_sha256", sha256, missing);
    library.resolve("EVP_DigestInit_ex", digestInit, missing);
    library.resolve("EVP_DigestUpdate", digestUpdate, missing);
    library.resolve("EVP_DigestFinal_ex", digestFinal, missing);
    library.resolve("EVP_PKEY_new_raw_public_key", newRawPublicKey, missing);
    library.resolve("EVP_PKEY_free", keyFree, missing);
    library.resolve("EVP_DigestVerifyInit", digestVerifyInit, missing);
    library.resolve("EVP_DigestVerify", digestVerify, missing);
    if (!missing.isEmpty()) {
        return QStringLiteral("libcrypto lacks ") + missing.join(QStringLiteral(", "));
    }
    return {};
}

} // namespace corvel
