#pragma once

#include "standin/StandInResponder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace corvel::standin {

// A scripted misbehaviour of one route, used once per matching request (see
// `StandInService::scriptFault`).
struct StandInFault {
    enum class Kind { respond, delay, drop, truncate, raw, trickle };

    Kind kind = Kind::respond;
    int status = 0;
    QByteArray body;
    StandInResponder::Headers headers;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    qsizetype sentBytes = 0;

    // The service's error envelope with this status.
    static StandInFault error(int status, const QString& code, const QString& message, bool retryable = false,
                              const QJsonObject& extra = {});
    // Any status with any body and headers (a 299, a 302 without Location, a 206 with an odd range).
    static StandInFault response(int status, const QByteArray& body,
                                 const StandInResponder::Headers& headers = {},
                                 const QByteArray& contentType = "application/json");
    // Holds the answer back, then lets the route answer as usual.
    static StandInFault delay(int milliseconds);
    // Closes the connection without answering.
    static StandInFault drop();
    // Promises `body` but sends only its first `sentBytes` bytes, then closes.
    static StandInFault truncated(int status, const QByteArray& body, qsizetype sentBytes);
    // A 200 whose `body` arrives one byte every `intervalMs`, so the connection is never idle for long.
    static StandInFault trickle(const QByteArray& body, int intervalMs);
    // Bytes written verbatim as the whole answer.
    static StandInFault raw(const QByteArray& bytes);
};

} // namespace corvel::standin
