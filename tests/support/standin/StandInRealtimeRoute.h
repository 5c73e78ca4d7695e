#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocket>

#include <memory>
#include <optional>
#include <vector>

namespace corvel::standin {

class StandInService;

// The service's realtime transcription socket, on a stand-in service's server: the WebSocket upgrade
// at "/v1/transcribe/realtime" (a plain GET without the upgrade is refused with 426). It checks the
// subprotocols and the start frame, records every control frame and every audio byte, answers "started"
// (unless told to stay silent) and lets a test play any server frame, close with any code or drop the TCP
// connection. Refused upgrades come from a raw responder, since QHttpServer cannot answer an upgrade request
// with an error status.
class StandInRealtimeRoute : public QObject {
    Q_OBJECT

public:
    struct Connection {
        std::unique_ptr<QWebSocket> socket;
        QStringList protocols;
        QList<QJsonObject> controlFrames; // start, keepalive, finish, in order
        QByteArray audio;
        int binaryMessages = 0;
        qsizetype largestMessage = 0;
        QStringList startProblems;
        std::optional<int> closeCodeReceived;
        bool disconnected = false;

        int count(const QString& type) const;
    };

    // Takes over the WebSocket upgrades of `service`, which must outlive the route.
    explicit StandInRealtimeRoute(StandInService& service);
    ~StandInRealtimeRoute() override;

    QUrl realtimeURL() const;

    // Whether a valid start frame is answered with "started" at once (default true).
    bool answerStart = true;
    // Whether "finish" is answered with "finished" at once (default false).
    bool answerFinish = false;
    // Extra members of the automatic "started" frame.
    QJsonObject startedExtras;
    // How the automatic "started" frame answers a start frame that asks for a catch-up with
    // "live_from_bytes": confirm the same offset (default), confirm another one, or leave it out.
    enum class LiveFromAnswer { echo, alter, omit };
    LiveFromAnswer liveFromAnswer = LiveFromAnswer::echo;

    int connectionCount() const { return static_cast<int>(connections_.size()); }
    // A negative index counts from the latest connection.
    Connection& connection(int index = -1) {
        return *connections_.at(static_cast<size_t>(index < 0 ? connectionCount() + index : index));
    }

    void send(const QJsonObject& frame, int index = -1);
    void closeWith(int code, int index = -1);
    void drop(int index = -1);

    // A loopback URL whose every upgrade is refused with this status.
    QUrl refusingURL(int status, const QByteArray& extraHeaders = {});

private:
    void accept();
    void onText(Connection& connection, const QString& text);

    StandInService& service_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<std::unique_ptr<QTcpServer>> refusers_;
};

} // namespace corvel::standin
