#pragma once

#include "api/APIError.h"
#include "api/APIErrorCode.h"
#include "api/APIQuotaWindow.h"

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

// The body of a refused request: {"error": {...}}.
struct APIErrorEnvelope {
    struct Payload {
        APIErrorCode code = APIErrorCode::unknown;
        QString message;
        bool retryable = false;
        std::optional<double> retryAfter;
        std::optional<APIQuotaWindow> quotaWindow;
        std::optional<QString> reason;
        std::optional<QString> minVersion;
        std::optional<QUrl> updateURL;

        static Payload fromJson(const QJsonValue& json, const QString& path);
        friend bool operator==(const Payload&, const Payload&) = default;
    };

    Payload error;

    static APIErrorEnvelope fromJson(const QJsonValue& json, const QString& path = {});
    // The error the caller sees: a device conflict, an upgrade requirement or a plain `api` error.
    APIError apiError() const;

    friend bool operator==(const APIErrorEnvelope&, const APIErrorEnvelope&) = default;
};

} // namespace corvel
