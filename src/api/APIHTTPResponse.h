#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace corvel {

// What came back from one exchange, whatever its status.
struct APIHTTPResponse {
    // Absent when the answer was not an HTTP answer.
    std::optional<int> statusCode;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Set when a refusal's body grew past the cap and reading stopped.
    bool refusalBodyTooLarge = false;

    bool isSuccess() const { return statusCode && *statusCode >= 200 && *statusCode <= 299; }
    // Case-insensitive header lookup; absent when the answer had no such header.
    std::optional<QByteArray> header(QByteArrayView name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }
};

} // namespace corvel
