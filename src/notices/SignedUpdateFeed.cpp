/*
 * Checks a signed release announcement and turns it into a version and a page address. verify()
 * works from the outside in: it decodes the envelope, checks the signature over the decoded
 * payload, and only then parses that payload as JSON. A failure at any step gives none, without
 * saying which step it was.
 */
#include "notices/SignedUpdateFeed.h"

#include "platform/Ed25519Signature.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvel {

namespace {

std::optional<QByteArray> strictBase64(const QByteArray& text) {
    // Qt skips illegal characters by default; the abort option makes them an error instead.
    // Surrounding whitespace, such as the final newline of a key file, is still accepted.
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

std::optional<SignedUpdateFeed> SignedUpdateFeed::verify(const QByteArray& document,
                                                         const QByteArray& publicKeyBase64) {
    const auto publicKey = strictBase64(publicKeyBase64);
    const auto envelope = jsonObject(document);
    if (!publicKey || !envelope) {
        return std::nullopt;
    }
    const QJsonValue payloadText = envelope->value(QStringLiteral("payload"));
    const QJsonValue signatureText = envelope->value(QStringLiteral("signature"));
    // A missing key yields an undefined value, which is not a string, so this test covers absent
    // and wrongly typed fields alike.
    if (!payloadText.isString() || !signatureText.isString()) {
        return std::nullopt;
    }
    const auto payload = strictBase64(payloadText.toString().toLatin1());
    const auto signature = strictBase64(signatureText.toString().toLatin1());
    if (!payload || !signature || !Ed25519Signature::verify(*payload, *signature, *publicKey)) {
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
    // isValid() is not enough, because a relative address such as "page" is valid while having
    // neither scheme nor host.
    if (!version || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return SignedUpdateFeed{std::move(*version), url};
}

} // namespace corvel
