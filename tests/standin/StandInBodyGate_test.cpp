#include "standin/StandInService.h"

#include "support/Coro.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace corvel;
using standin::StandInFault;
using standin::StandInRequest;
using standin::StandInService;

namespace {

QByteArray pattern(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + seed * 7) >> 1);
    }
    return bytes;
}

// A PUT of `body` on a connection of its own, the way the app sends each upload chunk.
class Put {
public:
    Put(quint16 port, const QByteArray& body) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.write("PUT /sink HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
        socket_.write(body);
        QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_,
                         [this] { answer_ += socket_.readAll(); });
    }
    bool answered() const { return answer_.startsWith("HTTP/1.1 200"); }

private:
    QTcpSocket socket_;
    QByteArray answer_;
};

class StandInBodyGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service_->listen());
        service_->addRoute("PUT", QStringLiteral("/sink"),
                           [this](const StandInRequest& request, const QRegularExpressionMatch&,
                                  standin::StandInResponder responder) {
                               bodies_.append(request.body);
                               responder.respondJson(200, QJsonObject{});
                           });
    }

    bool put(const QByteArray& body) {
        const Put sent(service_->port(), body);
        return test::spinUntil([&] { return sent.answered(); }, 60000);
    }

    std::unique_ptr<StandInService> service_ = StandInService::bare();
    QList<QByteArray> bodies_;
};

} // namespace

// The gate keeps the buffer of an ended connection for the next one: whatever sizes follow each
// other, each route sees its own body and nothing of the one before.
TEST_F(StandInBodyGateTest, BodiesOnAConnectionEachArriveWhole) {
    const qsizetype sizes[] = {3 << 20, 1024, 0, 5 << 20, (5 << 20) - 1, 2 << 20, 8 << 20};
    QList<QByteArray> sent;
    for (const qsizetype size : sizes) {
        sent.append(pattern(size, static_cast<int>(sent.size())));
        ASSERT_TRUE(put(sent.constLast())) << "size " << size;
    }
    ASSERT_EQ(bodies_.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(bodies_.at(i), sent.at(i)) << "body " << i;
    }
}

// A delayed route still holds its body while other connections come and go. The next bodies are
// read while it waits; which route answers first depends on the machine's load, not on the gate.
TEST_F(StandInBodyGateTest, ABodyADelayedRouteHoldsIsNotTheNextOnesBuffer) {
    const QByteArray first = pattern(4 << 20, 1);
    const QByteArray second = pattern(4 << 20, 2);
    const QByteArray third = pattern(1 << 20, 3);
    ASSERT_TRUE(put(pattern(6 << 20, 0))) << "leaves a buffer behind";
    bodies_.clear();
    service_->scriptFault("PUT", QStringLiteral("/sink"), StandInFault::delay(500));
    const Put delayed(service_->port(), first);
    ASSERT_TRUE(test::spinUntil([&] { return service_->requests().size() == 2; }, 60000));
    ASSERT_TRUE(put(second));
    ASSERT_TRUE(put(third));
    ASSERT_TRUE(test::spinUntil([&] { return delayed.answered(); }, 60000));
    ASSERT_EQ(bodies_.size(), 3);
    EXPECT_EQ(bodies_.count(first), 1);
    EXPECT_EQ(bodies_.count(second), 1);
    EXPECT_EQ(bodies_.count(third), 1);
}
