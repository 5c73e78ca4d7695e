/*
 * Checks an Ed25519 signature with libcrypto functions reached through CryptoLibrary. A wrong
 * size, a library that is not available, or a failed step gives false, the same answer as a bad
 * signature.
 */
#include "platform/Ed25519Signature.h"

#include "platform/CryptoLibrary.h"

#include <memory>

namespace corvel {

namespace {

// The deleters carry the library pointer because the free functions are reached through it.
struct PkeyFree {
    const CryptoLibrary* crypto;
    void operator()(EVP_PKEY* key) const { crypto->keyFree(key); }
};
struct MdCtxFree {
    const CryptoLibrary* crypto;
    void operator()(EVP_MD_CTX* context) const { crypto->mdContextFree(context); }
};

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

} // namespace

bool Ed25519Signature::verify(const QByteArray& message, const QByteArray& signature,
                              const QByteArray& publicKey) {
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize) {
        return false;
    }
    const CryptoLibrary* const crypto = CryptoLibrary::instance();
    if (crypto == nullptr) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, PkeyFree> key(
        crypto->newRawPublicKey(EVP_PKEY_ED25519, nullptr, bytes(publicKey),
                                static_cast<size_t>(publicKey.size())),
        PkeyFree{crypto});
    if (!key) {
        return false;
    }
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(crypto->mdContextNew(), MdCtxFree{crypto});
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL requires that.
    if (!context || crypto->digestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Only 1 means valid: OpenSSL returns 0 for a mismatch and may return a negative number on
    // other errors.
    return crypto->digestVerify(context.get(), bytes(signature), static_cast<size_t>(signature.size()),
                                bytes(message), static_cast<size_t>(message.size())) == 1;
}

} // namespace corvel
