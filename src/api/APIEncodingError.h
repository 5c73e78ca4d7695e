#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvel {

// A request body that cannot be written as JSON (a non-finite number, for instance). Thrown
// before anything is sent.
class APIEncodingError : public std::exception {
public:
    explicit APIEncodingError(QString description);

    const QString& description() const { return description_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString description_;
    std::string utf8_;
};

} // namespace corvel
