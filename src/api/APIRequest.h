#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace corvel {

// One JSON request of the pipeline: a path relative to the API base (optionally with "?" and an
// already encoded query), the method, an optional body object and an optional bearer token.
struct APIRequest {
    QString path;
    QByteArray method = "GET";
    std::optional<QJsonObject> body;
    std::optional<QString> accessToken;
};

} // namespace corvel
