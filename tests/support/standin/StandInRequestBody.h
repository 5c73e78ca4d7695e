#pragma once

#include "standin/StandInRequest.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace corvel::standin {

// Gives a received request its body, and the body's JSON when it parses as an object or array, as
// both of the stand-in's receive paths (QHttpServer's and the upload gate's) hand requests on.
inline void setRequestBody(StandInRequest& request, const QByteArray& body) {
    request.body = body;
    request.bodySize = body.size();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        request.json = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
}

} // namespace corvel::standin
