#pragma once

#include <QByteArray>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace corvel::test {

// An Ed25519 signing key the way the release process holds one.
class ReleaseKey {
public:
    ReleaseKey();

    QByteArray publicKeyBase64() const;
    QByteArray sign(const QByteArray& message) const;

    // The feed document of a release: {"payload", "signature"} around the signed JSON payload.
    static QByteArray payload(const char* version, const char* url);
    static QByteArray feed(const QByteArray& signedBytes, const QByteArray& signature);
    QByteArray signedFeed(const char* version, const char* url) const;

private:
    struct Free {
        void operator()(EVP_PKEY* key) const;
    };
    std::unique_ptr<EVP_PKEY, Free> key_;
};

} // namespace corvel::test
