/*
 * Checks which feeds SignedUpdateFeed::verify() accepts, with no network involved. The first test
 * takes a good feed and spoils its payload, key, signature or envelope in turn; the second signs
 * bad payloads correctly, so that their content alone can get them refused.
 */
#include "notices/SignedUpdateFeed.h"

#include "ReleaseKey.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using namespace corvel;

namespace {

QByteArray payload(const char* version, const char* url) {
    return test::ReleaseKey::payload(version, url);
}

QByteArray feed(const QByteArray& signedBytes, const QByteArray& signature) {
    return test::ReleaseKey::feed(signedBytes, signature);
}

} // namespace

TEST(SignedUpdateFeedTest, AcceptsOnlyWhatTheReleaseKeySigned) {
    const test::ReleaseKey key;
    const QByteArray release = payload("2.4.0", "https://corvel.example/download/2.4.0");
    const auto verified = SignedUpdateFeed::verify(feed(release, key.sign(release)), key.publicKeyBase64());
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->version.raw(), QStringLiteral("2.4.0"));
    EXPECT_EQ(verified->downloadPageURL, QUrl(QStringLiteral("https://corvel.example/download/2.4.0")));

    // The signature is genuine and from the right key, but made over the 2.4.0 payload, so a
    // changed version must break it.
    const QByteArray tampered = payload("9.9.9", "https://corvel.example/download/2.4.0");
    EXPECT_FALSE(SignedUpdateFeed::verify(feed(tampered, key.sign(release)), key.publicKeyBase64()));
    EXPECT_FALSE(
        SignedUpdateFeed::verify(feed(release, key.sign(release)), test::ReleaseKey().publicKeyBase64()));
    EXPECT_FALSE(SignedUpdateFeed::verify(feed(release, key.sign(release)), QByteArray("not base64!")));
    // One byte short of the 64 that an Ed25519 signature has.
    EXPECT_FALSE(SignedUpdateFeed::verify(feed(release, key.sign(release).left(63)), key.publicKeyBase64()));
    // The bare payload, without the envelope that carries the signature.
    EXPECT_FALSE(SignedUpdateFeed::verify(release, key.publicKeyBase64()));
}

TEST(SignedUpdateFeedTest, SignedContentMustStillBeAVersionAndAnHttpsPage) {
    const test::ReleaseKey key;
    // Two wrong schemes, an https address without a host, a version that does not parse, and bytes
    // that are no JSON at all. A valid signature rescues none of them.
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
