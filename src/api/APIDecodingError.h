#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvel {

// A response or stored record that does not have the shape its type expects. The description
// names the coding path ("user.email_verified") and what was wrong there, so one log line is
// enough to find the offending member.
class APIDecodingError : public std::exception {
public:
    explicit APIDecodingError(QString description);

    const QString& description() const { return description_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString description_;
    std::string utf8_;
};

} // namespace corvel
