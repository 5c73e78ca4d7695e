#include "notices/SignedUpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <memory>

namespace corvel {

namespace {

constexpr qsizetype ed25519KeySize = 32;
constexpr qsizetype ed25519SignatureSize = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::optional<QByteArray> strictBase64(const QByteArray& text) {
    const auto result = QByteArray::fromBase64Encoding(
        text.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    return *result;
}

std::optional<QJsonObject> jsonObject(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

} // namespace

bool SignedUpdateFeed::verifySignature(const QByteArray& message, const QByteArray& signature,
                                       const QByteArray& publicKey) {
    if (publicKey.size() != ed25519KeySize || signature.size() != ed25519SignatureSize) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
        static_cast<size_t>(publicKey.size())));
    if (!key) {
        return false;
    }
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

std::optional<SignedUpdateFeed> SignedUpdateFeed::verify(const QByteArray& document,
                                                         const QByteArray& publicKeyBase64) {
    const auto publicKey = strictBase64(publicKeyBase64);
    const auto envelope = jsonObject(document);
    if (!publicKey || !envelope) {
        return std::nullopt;
    }
    const QJsonValue payloadText = envelope->value(QStringLiteral("payload"));
    const QJsonValue signatureText = envelope->value(QStringLiteral("signature"));
    if (!payloadText.isString() || !signatureText.isString()) {
        return std::nullopt;
    }
    const auto payload = strictBase64(payloadText.toString().toLatin1());
    const auto signature = strictBase64(signatureText.toString().toLatin1());
    if (!payload || !signature || !verifySignature(*payload, *signature, *publicKey)) {
        return std::nullopt;
    }
    // Only signed bytes are read from here on.
    const auto release = jsonObject(*payload);
    if (!release) {
        return std::nullopt;
    }
    const QJsonValue versionText = release->value(QStringLiteral("version"));
    const QJsonValue urlText = release->value(QStringLiteral("url"));
    if (!versionText.isString() || !urlText.isString()) {
        return std::nullopt;
    }
    auto version = AppVersion::parse(versionText.toString());
    const QUrl url(urlText.toString(), QUrl::StrictMode);
    if (!version || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return SignedUpdateFeed{std::move(*version), url};
}

} // namespace corvel
