/*
 * Answers HTTP requests by turning each one into a `StandInRequest`, logging it, and then letting
 * either a scripted fault or a route reply. Requests come in through the gate's callback or the
 * HTTP server's catch-all route, and both paths end in the same `receive`. Faults are tried in the
 * order they were scripted, routes from newest to oldest. Delayed and streamed answers run on
 * timers, so they need a running event loop, and their counters tell a caller what is still owed.
 */
#include "standin/StandInService.h"

#include "standin/StandInBodyGate.h"
#include "standin/StandInEndpoints.h"
#include "standin/StandInRequestBody.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimer>

namespace corvel::standin {

namespace {

// Capitals make the enum key, such as "Get", comparable with the "GET" that routes and faults are
// registered under.
QByteArray methodName(QHttpServerRequest::Method method) {
    const QMetaEnum names = QMetaEnum::fromType<QHttpServerRequest::Method>();
    return QByteArray(names.valueToKey(static_cast<int>(method))).toUpper();
}

// Anchoring makes a pattern cover the full path: "/v1/things" does not match "/v1/things/7".
QRegularExpression wholePath(const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

} // namespace

StandInService::StandInService(QObject* parent)
    : StandInService(parent, true) {}

// The data is built before the endpoints are installed, because `install` receives this service
// and may reach `data()`.
StandInService::StandInService(QObject* parent, bool withEndpoints)
    : QObject(parent)
    , server_(std::make_unique<QHttpServer>())
    , data_(std::make_unique<StandInData>(withEndpoints ? StandInData::seeded() : StandInData())) {
    server_->route(QStringLiteral("/.*"),
                   [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                       receive(request, responder.socket());
                   });
    if (withEndpoints) {
        StandInEndpoints::install(*this);
    }
}

std::unique_ptr<StandInService> StandInService::bare() {
    // `make_unique` cannot reach the private constructor, hence the plain `new`. The parent is
    // null, so the returned pointer is the sole owner.
    return std::unique_ptr<StandInService>(new StandInService(nullptr, false));
}

StandInService::~StandInService() = default;

bool StandInService::listen(quint16 port, const QHostAddress& address) {
    auto gate = std::make_unique<StandInBodyGate>(
        [this](const StandInRequest& request, QTcpSocket* socket) { receive(request, socket); });
    if (!gate->listen(address, port)) {
        // A zero port also makes a later `reopenPort` return false.
        port_ = 0;
        return false;
    }
    port_ = gate->serverPort();
    address_ = address;
    // The HTTP server becomes the gate's parent.
    server_->bind(gate.release());
    if (port_ != 0) {
        // With port 0 requested, the real port is known only once the gate listens, so the data
        // learns its origin here.
        data_->setOrigin(origin());
    }
    return port_ != 0;
}

// Listening stops before the sockets are aborted, so no new connection slips in between. `port_`
// is kept for `reopenPort`.
void StandInService::closePort() {
    for (QTcpServer* const server : server_->servers()) {
        server->close();
    }
    for (QTcpSocket* const socket : server_->findChildren<QTcpSocket*>()) {
        socket->abort();
    }
}

bool StandInService::reopenPort() {
    bool listening = port_ != 0;
    for (QTcpServer* const server : server_->servers()) {
        // A server that still listens is left alone. After one failure, or if `listen` never
        // succeeded, the rest are not tried.
        listening = listening && (server->isListening() || server->listen(address_, port_));
    }
    return listening;
}

QUrl StandInService::origin() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QUrl StandInService::baseURL() const {
    return QUrl(origin().toString() + QStringLiteral("/v1"));
}

void StandInService::addRoute(const QByteArray& method, const QString& pathPattern, Handler handler) {
    routes_.append(Route{method, wholePath(pathPattern), std::move(handler)});
}

void StandInService::scriptFault(const QByteArray& method, const QString& pathPattern,
                                 const StandInFault& fault, int times) {
    faults_.append(ScriptedFault{method, wholePath(pathPattern), fault, times});
}

void StandInService::clearFaults() {
    faults_.clear();
}

// Compares the method exactly unless it is "*", then the path. `match` is written only when both
// fit, so callers that need no captures can leave it null.
bool StandInService::matches(const QByteArray& method, const QRegularExpression& pattern,
                             const StandInRequest& request, QRegularExpressionMatch* match) {
    if (method != "*" && method != request.method) {
        return false;
    }
    QRegularExpressionMatch result = pattern.match(request.path);
    if (!result.hasMatch()) {
        return false;
    }
    if (match != nullptr) {
        *match = result;
    }
    return true;
}

// Searches the log, so a large body appears here in its shortened form.
QList<StandInRequest> StandInService::requestsTo(const QByteArray& method, const QString& pathPattern) const {
    const QRegularExpression pattern = wholePath(pathPattern);
    QList<StandInRequest> found;
    for (const StandInRequest& request : requests_) {
        if (matches(method, pattern, request)) {
            found.append(request);
        }
    }
    return found;
}

std::optional<StandInRequest> StandInService::lastRequest() const {
    if (requests_.isEmpty()) {
        return std::nullopt;
    }
    return requests_.constLast();
}

void StandInService::receive(const QHttpServerRequest& request, QTcpSocket* socket) {
    StandInRequest received;
    received.method = methodName(request.method());
    // The path stays percent-encoded, so "a%2Fb" remains one segment for a pattern like "([^/]+)".
    received.path = request.url().path(QUrl::FullyEncoded);
    received.query = request.url().query(QUrl::FullyEncoded);
    received.headers = request.headers();
    setRequestBody(received, request.body());
    receive(received, socket);
}

void StandInService::receive(const StandInRequest& received, QTcpSocket* socket) {
    // Routes see the whole request; the log keeps a bounded copy.
    StandInRequest logged = received;
    if (logged.bodySize > StandInRequest::kKeptBodyBytes) {
        logged.body.truncate(StandInRequest::kKeptBodyBytes);
        // The JSON belongs to the full body and would no longer agree with the shortened copy.
        logged.json.reset();
    }
    requests_.append(logged);
    // Emitted before the faults are looked up, so a directly connected slot can still script a
    // fault for this very request.
    Q_EMIT requestRecorded();

    StandInResponder responder(socket);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!matches(it->method, it->pattern, received)) {
            continue;
        }
        // Copied because the entry may be erased just below, while the switch still needs its
        // values.
        const StandInFault fault = it->fault;
        // With `times` 2, the first match leaves 1 and the entry stays; the second leaves 0 and
        // removes it. The loop never goes on after an erase, since each kind returns.
        if (--it->remaining <= 0) {
            faults_.erase(it);
        }
        switch (fault.kind) {
        case StandInFault::Kind::respond:
            responder.respond(fault.status, fault.body, fault.headers, fault.contentType);
            return;
        case StandInFault::Kind::delay:
            ++delayedRequests_;
            // The lambda keeps its own copies of request and responder. It goes straight to
            // `route`, so a delayed request is neither logged twice nor caught by a second fault.
            // With the service as context, the timer does nothing once the service is gone.
            QTimer::singleShot(fault.delayMs, this, [this, received, responder] {
                --delayedRequests_;
                route(received, responder);
            });
            return;
        case StandInFault::Kind::drop:
            responder.close();
            return;
        case StandInFault::Kind::truncate:
            responder.respondTruncated(fault.status, fault.body, fault.sentBytes, fault.contentType);
            return;
        case StandInFault::Kind::raw:
            responder.writeRaw(fault.body);
            return;
        case StandInFault::Kind::trickle:
            // Sends one byte per `delayMs` and counts as a started stream.
            writeEventStream(responder, fault.body, 1, fault.delayMs, fault.contentType);
            return;
        }
    }
    route(received, responder);
}

void StandInService::route(const StandInRequest& request, StandInResponder responder) {
    // The client may have left while a delay fault held the request.
    if (!responder.isConnected()) {
        return;
    }
    // Walking backwards lets the latest matching route win, so a test's route hides the installed
    // endpoint.
    for (auto it = routes_.crbegin(); it != routes_.crend(); ++it) {
        QRegularExpressionMatch match;
        if (matches(it->method, it->pattern, request, &match)) {
            it->handler(request, match, responder);
            return;
        }
    }
    responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("No such endpoint"));
}

// Sends the headers at once and the first chunk one interval later. Each stream has its own timer,
// and ends by counting as either completed or abandoned.
void StandInService::writeEventStream(StandInResponder responder, const QByteArray& body, int chunkBytes,
                                      int intervalMs, const QByteArray& contentType) {
    responder.startChunked(200, {}, contentType);
    ++startedStreams_;
    auto* timer = new QTimer(this);
    timer->setInterval(intervalMs);
    auto position = std::make_shared<qsizetype>(0);
    // A step of at least 1 keeps the position moving; with 0 the stream would never end.
    const qsizetype step = std::max(1, chunkBytes);
    connect(timer, &QTimer::timeout, this, [this, timer, responder, body, position, step]() mutable {
        if (!responder.isConnected()) {
            // The timer is in the middle of its own signal, so it is deleted later, and stopped so
            // that it does not fire again first.
            timer->deleteLater();
            timer->stop();
            ++abandonedStreams_;
            Q_EMIT streamAbandoned();
            return;
        }
        // The end marker gets its own tick. A 5-byte body in steps of 2 goes out as 2, 2 and 1
        // bytes, and the fourth tick finds position 6 and closes.
        if (*position >= body.size()) {
            timer->stop();
            timer->deleteLater();
            responder.endChunked();
            // Counted before the signal, so a slot already sees the stream as finished.
            ++completedStreams_;
            Q_EMIT streamCompleted();
            return;
        }
        responder.writeChunk(body.mid(*position, step));
        *position += step;
    });
    timer->start();
}

} // namespace corvel::standin
