/*
 * Looks up headers of a received request and takes the bearer token from them.
 */
#include "standin/StandInRequest.h"

namespace corvel::standin {

std::optional<QByteArray> StandInRequest::header(QByteArrayView name) const {
    // When a header is repeated, the first one wins.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<QString> StandInRequest::bearerToken() const {
    const std::optional<QByteArray> authorization = header("Authorization");
    if (!authorization || !authorization->startsWith("Bearer ")) {
        return std::nullopt;
    }
    // Skips the 7 characters of "Bearer ", a prefix matched with its exact case.
    return QString::fromUtf8(authorization->mid(7));
}

} // namespace corvel::standin
