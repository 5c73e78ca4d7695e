/*
 * Builds a network failure from Qt's error code, a description and a time-out flag.
 */
#include "api/APINetworkError.h"

#include <utility>

namespace corvel {

APINetworkError::APINetworkError(QNetworkReply::NetworkError error, QString description, bool timedOut)
    : DescribedError(std::move(description))
    , error_(error)
    , timedOut_(timedOut) {}

} // namespace corvel
