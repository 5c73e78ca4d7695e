#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <string>

namespace corvel {

// A failure below HTTP (no connection, a dropped connection, a time-out) of the exchanges that
// hand such failures to their callers unchanged instead of as `APIError::transport`.
class APINetworkError : public std::exception {
public:
    APINetworkError(QNetworkReply::NetworkError error, QString description, bool timedOut);

    QNetworkReply::NetworkError networkError() const { return error_; }
    const QString& description() const { return description_; }
    bool timedOut() const { return timedOut_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QNetworkReply::NetworkError error_;
    QString description_;
    bool timedOut_;
    std::string utf8_;
};

} // namespace corvel
