#include "notices/SignedUpdateFeed.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <memory>

using namespace corvel;

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// A signing key the way the release process holds one.
class ReleaseKey {
public:
    ReleaseKey()
        : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

    QByteArray publicKeyBase64() const {
        QByteArray raw(32, '\0');
        size_t length = static_cast<size_t>(raw.size());
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw.toBase64();
    }

    QByteArray sign(const QByteArray& message) const {
        const std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        QByteArray signature(64, '\0');
        size_t length = static_cast<size_t>(signature.size());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<size_t>(message.size()));
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, PkeyFree> key_;
};

QByteArray payload(const char* version, const char* url) {
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), QString::fromUtf8(version)},
                                     {QStringLiteral("url"), QString::fromUtf8(url)}})
        .toJson(QJsonDocument::Compact);
}

QByteArray feed(const QByteArray& signedBytes, const QByteArray& signature) {
    return QJsonDocument(
               QJsonObject{{QStringLiteral("payload"), QString::fromLatin1(signedBytes.toBase64())},
                           {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}})
        .toJson();
}

} // namespace

TEST(SignedUpdateFeedTest, AcceptsOnlyWhatTheReleaseKeySigned) {
    const ReleaseKey key;
    const QByteArray release = payload("2.4.0", "https://corvel.example/download/2.4.0");
    const auto verified = SignedUpdateFeed::verify(feed(release, key.sign(release)), key.publicKeyBase64());
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->version.raw(), QStringLiteral("2.4.0"));
    EXPECT_EQ(verified->downloadPageURL, QUrl(QStringLiteral("https://corvel.example/download/2.4.0")));

    const QByteArray tampered = payload("9.9.9", "https://corvel.example/download/2.4.0");
    EXPECT_FALSE(SignedUpdateFeed::verify(feed(tampered, key.sign(release)), key.publicKeyBase64()));
    EXPECT_FALSE(SignedUpdateFeed::verify(feed(release, key.sign(release)), ReleaseKey().publicKeyBase64()));
    EXPECT_FALSE(SignedUpdateFeed::verify(feed(release, key.sign(release)), QByteArray("not base64!")));
    EXPECT_FALSE(SignedUpdateFeed::verify(feed(release, key.sign(release).left(63)), key.publicKeyBase64()));
    EXPECT_FALSE(SignedUpdateFeed::verify(release, key.publicKeyBase64()));
}

TEST(SignedUpdateFeedTest, SignedContentMustStillBeAVersionAndAnHttpsPage) {
    const ReleaseKey key;
    const std::vector<QByteArray> refused{
        payload("2.4.0", "http://corvel.example/download"),
        payload("2.4.0", "file:///tmp/corvel"),
        payload("2.4.0", "https://"),
        payload("v2.4", "https://corvel.example/download"),
        QByteArray("not json"),
    };
    for (const QByteArray& release : refused) {
        EXPECT_FALSE(SignedUpdateFeed::verify(feed(release, key.sign(release)), key.publicKeyBase64()))
            << release.toStdString();
    }
}
