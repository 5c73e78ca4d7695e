#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>

namespace corvel::test {

// A self-signed certificate for 127.0.0.1 and localhost, for hosts the tests start on the loopback.
QSslCertificate loopbackCertificate();
// What a TLS server on the loopback presents: that certificate and its key.
QSslConfiguration loopbackServerTls();
// A client's settings that trust that certificate and nothing else.
QSslConfiguration trustingLoopbackCertificate();

} // namespace corvel::test
