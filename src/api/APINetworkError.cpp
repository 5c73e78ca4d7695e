#include "api/APINetworkError.h"

#include <utility>

namespace corvel {

APINetworkError::APINetworkError(QNetworkReply::NetworkError error, QString description, bool timedOut)
    : error_(error)
    , description_(std::move(description))
    , timedOut_(timedOut)
    , utf8_(description_.toStdString()) {}

} // namespace corvel
