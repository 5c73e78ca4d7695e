/*
 * Makes a fresh Ed25519 key pair with OpenSSL and builds update feeds from it. signedFeed() runs
 * the whole path: payload() writes compact JSON, sign() signs those bytes, and feed() wraps both
 * in base64. The two static steps need no key, so a test can also pair a payload with a signature
 * that does not belong to it.
 */
#include "ReleaseKey.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <openssl/evp.h>

namespace corvel::test {
namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

void ReleaseKey::Free::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

ReleaseKey::ReleaseKey()
    : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

QByteArray ReleaseKey::publicKeyBase64() const {
    QByteArray raw(32, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written; a raw Ed25519 public
    // key fills all 32.
    size_t length = static_cast<size_t>(raw.size());
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
    return raw.toBase64();
}

QByteArray ReleaseKey::sign(const QByteArray& message) const {
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing and OpenSSL refuses one here. The
    // message must also be signed in a single call, not in pieces.
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
    QByteArray signature(64, '\0');
    size_t length = static_cast<size_t>(signature.size());
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.constData()),
                   static_cast<size_t>(message.size()));
    return signature;
}

QByteArray ReleaseKey::payload(const char* version, const char* url) {
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), QString::fromUtf8(version)},
                                     {QStringLiteral("url"), QString::fromUtf8(url)}})
        .toJson(QJsonDocument::Compact);
}

QByteArray ReleaseKey::feed(const QByteArray& signedBytes, const QByteArray& signature) {
    return QJsonDocument(
               QJsonObject{{QStringLiteral("payload"), QString::fromLatin1(signedBytes.toBase64())},
                           {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}})
        .toJson();
}

QByteArray ReleaseKey::signedFeed(const char* version, const char* url) const {
    // Built once and used twice, so the signature covers exactly the bytes that go into the feed.
    const QByteArray bytes = payload(version, url);
    return feed(bytes, sign(bytes));
}

} // namespace corvel::test
