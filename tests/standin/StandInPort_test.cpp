#include "standin/StandInService.h"

#include "support/Coro.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace corvel;
using standin::StandInRequest;
using standin::StandInService;

namespace {

// One GET of /count on a kept-alive connection, answered with how many the service has counted.
class KeptAliveClient {
public:
    explicit KeptAliveClient(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_,
                         [this] { answer_ += socket_.readAll(); });
    }

    // The count the service answers, or -1 when the connection is gone or nothing came.
    int ask() {
        answer_.clear();
        if (socket_.state() == QAbstractSocket::UnconnectedState) {
            return -1;
        }
        socket_.write("GET /count HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // The head and the count may arrive apart: wait for the count.
        const auto body = [this] {
            const qsizetype end = answer_.indexOf("\r\n\r\n");
            return end < 0 ? QByteArray() : answer_.mid(end + 4).trimmed();
        };
        const bool answered = test::spinUntil(
            [&] { return !body().isEmpty() || socket_.state() == QAbstractSocket::UnconnectedState; }, 20000);
        return answered && answer_.startsWith("HTTP/1.1 200") && !body().isEmpty() ? body().toInt() : -1;
    }

    bool gone() {
        return test::spinUntil([this] { return socket_.state() == QAbstractSocket::UnconnectedState; },
                               20000);
    }

private:
    QTcpSocket socket_;
    QByteArray answer_;
};

bool refused(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    bool failed = false;
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&failed] { failed = true; });
    return test::spinUntil([&] { return failed; }, 20000) &&
           socket.error() == QAbstractSocket::ConnectionRefusedError;
}

} // namespace

// The service goes off the network and comes back on the same port: while closed, a new
// connection is refused and a kept-alive one is dropped (a client must not keep reaching it over an
// old connection); reopened, it answers again with what it held before.
TEST(StandInPortTest, ClosingDropsEveryConnectionAndReopeningKeepsWhatTheServiceHeld) {
    std::unique_ptr<StandInService> service = StandInService::bare();
    int counted = 0;
    service->addRoute("GET", QStringLiteral("/count"),
                      [&counted](const StandInRequest&, const QRegularExpressionMatch&,
                                 standin::StandInResponder responder) {
                          ++counted;
                          responder.respond(200, QByteArray::number(counted));
                      });
    ASSERT_TRUE(service->listen());
    const quint16 port = service->port();

    KeptAliveClient before(port);
    ASSERT_EQ(before.ask(), 1);
    ASSERT_EQ(before.ask(), 2);

    service->closePort();
    EXPECT_TRUE(before.gone());
    EXPECT_TRUE(refused(port));
    service->closePort(); // closing twice changes nothing

    ASSERT_TRUE(service->reopenPort());
    EXPECT_EQ(service->port(), port);
    ASSERT_TRUE(service->reopenPort()); // already open
    KeptAliveClient after(port);
    EXPECT_EQ(after.ask(), 3);
}
