#include "support/LoopbackCertificate.h"

#include <QSslKey>

namespace corvel::test {
namespace {

// Valid until 2126, made for these tests only.
constexpr char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBmzCCAUGgAwIBAgIUUKwP2sPUZj/K1NM8xHNAjqA5utEwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTIxNjExNDM0MFoYDzIxMjYxMTIy
MTE0MzQwWjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAScha9UmapPUsYYoUGWcxzfoJdiyfx326zlzcRvpwxWu7//gDAAOymB
bkcOTtiKIF9Hd5+KtP2aF3kWyQj9462Io28wbTAdBgNVHQ4EFgQUWVVpNbERRb18
21tjJLuMiZCBq8AwHwYDVR0jBBgwFoAUWVVpNbERRb1821tjJLuMiZCBq8AwDwYD
VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARhwR/AAABgglsb2NhbGhvc3QwCgYIKoZI
zj0EAwIDSAAwRQIgNRRe5EBLTA19wWI84mXb4zYRYMcdSx6d6hJMKvhGDq0CIQCx
eP6hneHd18U9aEi655QAR1TLQwyLb5pQOtkJ/awu0w==
-----END CERTIFICATE-----
)";

constexpr char kPrivateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQghUOzSGVOpI+AGd8x
KwZMIk4PjS23+7HUXRrddaq5/JChRANCAAScha9UmapPUsYYoUGWcxzfoJdiyfx3
26zlzcRvpwxWu7//gDAAOymBbkcOTtiKIF9Hd5+KtP2aF3kWyQj9462I
-----END PRIVATE KEY-----
)";

} // namespace

QSslCertificate loopbackCertificate() {
    return QSslCertificate(QByteArray(kCertificate));
}

QSslConfiguration loopbackServerTls() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(loopbackCertificate());
    configuration.setPrivateKey(QSslKey(QByteArray(kPrivateKey), QSsl::Ec));
    return configuration;
}

QSslConfiguration trustingLoopbackCertificate() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({loopbackCertificate()});
    return configuration;
}

} // namespace corvel::test
