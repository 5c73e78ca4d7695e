#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace corvel::test {

// An HTTPS host on the loopback for the update feed, with the loopback certificate that the test
// must trust (certificate()). It answers every request with one answer, or with one that never ends.
// A silent host only accepts connections and never says a word, TLS handshake included.
class LocalFeedHost : public QObject {
    Q_OBJECT

public:
    enum class Mode { answer, endlessBody, silent };

    explicit LocalFeedHost(Mode mode, QByteArray body = {});
    ~LocalFeedHost() override;

    static QSslCertificate certificate();

    QUrl url(const QString& scheme = QStringLiteral("https")) const;
    int connections() const { return connections_; }
    int requests() const { return requests_; }
    // Connections the client closed before the host finished its answer.
    int closedByClient() const { return closedByClient_; }

private:
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    Mode mode_;
    QByteArray body_;
    QSslServer tls_;
    QTcpServer plain_;
    QList<QPointer<QTcpSocket>> sockets_;
    int connections_ = 0;
    int requests_ = 0;
    int closedByClient_ = 0;
};

} // namespace corvel::test
