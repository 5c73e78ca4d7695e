#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace corvel::standin {

struct StandInRequest;

// The stand-in's listening socket. Requests with a body of a known length (PUT with
// "Content-Length") are read here and handed to `take` whole; every other request, and the rest of
// its connection, goes on to the QHttpServer bound to this server.
//
// Why: Qt 6.4's QHttpServer keeps a read transaction open over a request until it has all of it,
// which took an 8 MiB upload chunk in at 10 to 20 MB/s on loopback. Here the body is read as it
// arrives into a buffer the connection keeps, so the stand-in keeps up with the client it is
// measured against. A connection may carry several such requests one after
// the other (a kept-alive upload connection).
class StandInBodyGate : public QTcpServer {
public:
    using Take = std::function<void(const StandInRequest&, QTcpSocket*)>;

    StandInBodyGate(Take take, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    // What the next request on a connection is, judged from its head.
    enum class Next { incomplete, ours, theirs };

    // A connection's request whose body is still arriving. The body's buffer is kept for the
    // connection's next request, and for the next connection once this one ends: memory the
    // stand-in touched before costs it far less than new, and a client may open a connection for
    // every chunk.
    struct Incoming {
        QByteArray head;
        QByteArray body;
        qint64 filled = 0;
        bool reading = false;
    };

    void readFrom(QTcpSocket* socket);
    // True once the body is whole.
    static bool fill(QTcpSocket& socket, Incoming& incoming);
    Next inspect(QTcpSocket* socket, qsizetype& headBytes, qint64& bodyBytes) const;
    void handOver(QTcpSocket* socket);
    // Ends a connection's entry, keeping its body buffer for the next request to need one.
    void release(QTcpSocket* socket);
    // A buffer for a body of `size` bytes: the connection's own, else the one kept, else new.
    QByteArray bufferFor(Incoming& incoming, qint64 size);

    Take take_;
    QHash<QTcpSocket*, Incoming> incoming_;
    // The largest body buffer an ended connection left that no route kept a share of.
    QByteArray spare_;
};

} // namespace corvel::standin
