#include "standin/StandInFault.h"

#include <QJsonDocument>

namespace corvel::standin {

StandInFault StandInFault::error(int status, const QString& code, const QString& message, bool retryable,
                                 const QJsonObject& extra) {
    // Serialises the same envelope that StandInResponder::respondError sends, so a scripted error
    // has the body of an ordinary one.
    return response(status, QJsonDocument(StandInResponder::errorEnvelope(code, message, retryable, extra))
                                .toJson(QJsonDocument::Compact));
}

StandInFault StandInFault::response(int status, const QByteArray& body,
                                    const StandInResponder::Headers& headers, const QByteArray& contentType) {
    StandInFault fault;
    fault.kind = Kind::respond;
    fault.status = status;
    fault.body = body;
    fault.headers = headers;
    fault.contentType = contentType;
    return fault;
}

StandInFault StandInFault::delay(int milliseconds) {
    StandInFault fault;
    fault.kind = Kind::delay;
    fault.delayMs = milliseconds;
    return fault;
}

StandInFault StandInFault::drop() {
    StandInFault fault;
    fault.kind = Kind::drop;
    return fault;
}

StandInFault StandInFault::truncated(int status, const QByteArray& body, qsizetype sentBytes) {
    StandInFault fault;
    fault.kind = Kind::truncate;
    fault.status = status;
    // The whole body is kept, not the cut piece, because the promised length has to come from its
    // full size while sentBytes limits what goes out.
    fault.body = body;
    fault.sentBytes = sentBytes;
    return fault;
}

StandInFault StandInFault::trickle(const QByteArray& body, int intervalMs) {
    StandInFault fault;
    fault.kind = Kind::trickle;
    fault.status = 200;
    fault.body = body;
    // delayMs is reused here as the gap between bytes, whereas for Kind::delay it is the one wait
    // before the answer.
    fault.delayMs = intervalMs;
    return fault;
}

StandInFault StandInFault::raw(const QByteArray& bytes) {
    StandInFault fault;
    fault.kind = Kind::raw;
    fault.body = bytes;
    return fault;
}

} // namespace corvel::standin
