#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace corvel {

class UserDefaults;

// Why an assistant request failed. The text shown to people is `errorDescription()`, resolved each
// time it is read in the language then current, except a `localProvider` message, which keeps the
// language it was made in.
class NuvraServiceError : public std::exception {
public:
    enum class Case {
        rateLimited,
        serverError,
        localProvider,
        quotaExhausted,
        authenticationFailed,
        invalidResponse,
        invalidEndpoint,
        missingAPIKey
    };

    static NuvraServiceError rateLimited(std::optional<double> retryAfter);
    static NuvraServiceError serverError(int statusCode);
    static NuvraServiceError localProvider(const QString& message);
    static NuvraServiceError quotaExhausted();
    static NuvraServiceError authenticationFailed();
    static NuvraServiceError invalidResponse();
    static NuvraServiceError invalidEndpoint();
    static NuvraServiceError missingAPIKey();

    Case kind() const { return case_; }
    std::optional<double> retryAfter() const { return retryAfter_; }
    int statusCode() const { return statusCode_; }
    const QString& message() const { return message_; }

    QString errorDescription(const UserDefaults& defaults) const;

    // A diagnostic for logs and test output, never shown to people.
    const char* what() const noexcept override { return diagnostic_.c_str(); }

    // Same case and payload; a delay that is not a number equals nothing.
    friend bool operator==(const NuvraServiceError& lhs, const NuvraServiceError& rhs) {
        return lhs.case_ == rhs.case_ && lhs.retryAfter_ == rhs.retryAfter_ &&
               lhs.statusCode_ == rhs.statusCode_ && lhs.message_ == rhs.message_;
    }

private:
    explicit NuvraServiceError(Case kind);

    Case case_;
    std::optional<double> retryAfter_;
    int statusCode_ = 0;
    QString message_;
    std::string diagnostic_;
};

} // namespace corvel
