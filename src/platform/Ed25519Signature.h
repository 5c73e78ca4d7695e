#pragma once

#include <QByteArray>

namespace corvel {

// Ed25519 signature checks through OpenSSL's libcrypto.
class Ed25519Signature {
public:
    static constexpr qsizetype publicKeySize = 32;
    static constexpr qsizetype signatureSize = 64;

    // Whether `signature` is a valid signature of `message` by the raw 32-byte `publicKey`.
    static bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);
};

} // namespace corvel
