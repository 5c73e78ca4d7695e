#pragma once

#include "foundation/DescribedError.h"

#include <QNetworkReply>

namespace corvel {

// A failure below HTTP (no connection, a dropped connection, a time-out) of the exchanges that
// hand such failures to their callers unchanged instead of as `APIError::transport`.
class APINetworkError : public DescribedError {
public:
    APINetworkError(QNetworkReply::NetworkError error, QString description, bool timedOut);

    QNetworkReply::NetworkError networkError() const { return error_; }
    bool timedOut() const { return timedOut_; }

private:
    QNetworkReply::NetworkError error_;
    bool timedOut_;
};

} // namespace corvel
