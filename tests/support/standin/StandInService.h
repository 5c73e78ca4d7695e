#pragma once

#include "standin/StandInData.h"
#include "standin/StandInFault.h"
#include "standin/StandInRequest.h"
#include "standin/StandInResponder.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace corvel::standin {

// A local stand-in of the Corvel service on loopback, for tests and for running the app.
//
// Every endpoint of the service API is installed by `StandInEndpoints` over the in-memory
// `StandInData`; tests read what the client sent from `requests()` and script misbehaviour with
// `scriptFault()`.
//
// Adding a route (other subsystems do this in their own files):
//
//     service.addRoute("GET", QStringLiteral("/v1/things/([^/]+)"),
//                      [](const StandInRequest& request, const QRegularExpressionMatch& match,
//                         StandInResponder responder) {
//                          responder.respondJson(200, QJsonObject{{"id", match.captured(1)}});
//                      });
//
// - `method` is the HTTP method in capitals, or "*" for any.
// - `pathPattern` is a regular expression matched against the whole raw path (percent escapes
//   kept, no query); captures arrive in `match`. Routes added later win over earlier ones, so a
//   test can replace an endpoint for itself.
// - The handler answers through `responder` at once or later (keep the copy); a handler that
//   writes nothing leaves the connection to whoever takes it over.
//
// WebSocket routes: add a route for the upgrade request whose handler writes nothing, connect to
// `httpServer().newWebSocketConnection` and take the sockets with
// `httpServer().nextPendingWebSocketConnection()` (`StandInRealtimeRoute` does this).
class StandInService : public QObject {
    Q_OBJECT

public:
    using Handler =
        std::function<void(const StandInRequest&, const QRegularExpressionMatch&, StandInResponder)>;

    explicit StandInService(QObject* parent = nullptr);
    // Without the endpoints or the seeded data: an empty server for tests that route everything.
    static std::unique_ptr<StandInService> bare();
    ~StandInService() override;

    // Port 0 picks a free one. Returns false when the port cannot be bound.
    bool listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const { return port_; }
    // The service as the network loses it and gets it back: closing stops listening and drops every
    // open connection; reopening listens on the same port again. What the service holds stays.
    void closePort();
    bool reopenPort();
    // "http://127.0.0.1:<port>"
    QUrl origin() const;
    // "http://127.0.0.1:<port>/v1": what the app is given as CORVEL_API_BASE_URL.
    QUrl baseURL() const;

    QHttpServer& httpServer() { return *server_; }
    StandInData& data() { return *data_; }

    void addRoute(const QByteArray& method, const QString& pathPattern, Handler handler);

    // The next `times` requests that match take `fault` instead of (or, for a delay, before) the
    // route's own answer.
    void scriptFault(const QByteArray& method, const QString& pathPattern, const StandInFault& fault,
                     int times = 1);
    void clearFaults();

    QList<StandInRequest> requests() const { return requests_; }
    // Requests whose method and whole path match.
    QList<StandInRequest> requestsTo(const QByteArray& method, const QString& pathPattern) const;
    std::optional<StandInRequest> lastRequest() const;
    void clearRequests() { requests_.clear(); }

    // Writes a 200's body over time (an event stream unless told otherwise): `chunkBytes` bytes per
    // write (1 and up), one write every `intervalMs` milliseconds (0: every turn of the event loop).
    // When the client goes away first, `streamAbandoned` is emitted and writing stops.
    void writeEventStream(StandInResponder responder, const QByteArray& body, int chunkBytes, int intervalMs,
                          const QByteArray& contentType = "text/event-stream");
    int abandonedStreams() const { return abandonedStreams_; }
    int completedStreams() const { return completedStreams_; }
    // Requests a delay fault still holds back, and streams still being written: both none once every
    // answer the service owes has been given (or met a client that left).
    int delayedRequests() const { return delayedRequests_; }
    int streamsInProgress() const { return startedStreams_ - abandonedStreams_ - completedStreams_; }

Q_SIGNALS:
    void requestRecorded();
    void streamAbandoned();
    void streamCompleted();

private:
    struct Route {
        QByteArray method;
        QRegularExpression pattern;
        Handler handler;
    };
    struct ScriptedFault {
        QByteArray method;
        QRegularExpression pattern;
        StandInFault fault;
        int remaining = 0;
    };

    StandInService(QObject* parent, bool withEndpoints);
    void receive(const QHttpServerRequest& request, QTcpSocket* socket);
    void receive(const StandInRequest& request, QTcpSocket* socket);
    void route(const StandInRequest& request, StandInResponder responder);
    static bool matches(const QByteArray& method, const QRegularExpression& pattern,
                        const StandInRequest& request, QRegularExpressionMatch* match = nullptr);

    std::unique_ptr<QHttpServer> server_;
    std::unique_ptr<StandInData> data_;
    quint16 port_ = 0;
    QHostAddress address_;
    QList<Route> routes_;
    QList<ScriptedFault> faults_;
    QList<StandInRequest> requests_;
    int abandonedStreams_ = 0;
    int completedStreams_ = 0;
    int startedStreams_ = 0;
    int delayedRequests_ = 0;
};

} // namespace corvel::standin
