#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvel {

// An error that is fully told by one text, for errors that carry nothing else. `what()` is the
// same text in UTF-8.
class DescribedError : public std::exception {
public:
    explicit DescribedError(QString description);

    const QString& description() const { return description_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString description_;
    std::string utf8_;
};

} // namespace corvel
