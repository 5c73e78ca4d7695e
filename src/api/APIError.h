#pragma once

#include "api/APIErrorCode.h"
#include "api/APIQuotaWindow.h"

#include <QString>
#include <QUrl>

#include <exception>
#include <optional>
#include <string>

namespace corvel {

class UserDefaults;

// Every failure of a call to the service reaches its caller as an APIError: a refusal by the
// service (its error envelope), a failure below HTTP, an answer the client could not read, an
// app too old for the service, or a call made while nobody is signed in.
//
// The service's own message travels with the error for logs only; the text shown to people is
// `errorDescription()`, chosen by the error's kind and code.
class APIError : public std::exception {
public:
    enum class Kind { api, deviceConflict, transport, malformedResponse, upgradeRequired, notAuthenticated };

    struct UpgradeRequirement {
        std::optional<QString> minVersion;
        std::optional<QUrl> updateURL;
        friend bool operator==(const UpgradeRequirement&, const UpgradeRequirement&) = default;
    };

    static APIError api(APIErrorCode code, const QString& message, bool retryable,
                        std::optional<double> retryAfter = std::nullopt,
                        std::optional<APIQuotaWindow> quotaWindow = std::nullopt);
    static APIError deviceConflict(const QString& message);
    static APIError transport(const QString& description);
    static APIError malformedResponse(const QString& detail);
    static APIError upgradeRequired(const std::optional<QString>& minVersion,
                                    const std::optional<QUrl>& updateURL, const QString& message);
    static APIError notAuthenticated();

    Kind kind() const { return kind_; }
    // The service's message (api, deviceConflict, upgradeRequired) or the diagnostic text
    // (transport, malformedResponse); empty for notAuthenticated.
    const QString& message() const { return message_; }
    // The payload of an `api` error; false and absent for the other kinds.
    bool retryable() const { return retryable_; }
    std::optional<double> retryAfter() const { return retryAfter_; }
    std::optional<APIQuotaWindow> quotaWindow() const { return quotaWindow_; }

    // `api`: its code; `deviceConflict`: conflict; others: none.
    std::optional<APIErrorCode> code() const;
    // Only verification_required and device_revoked end the session; unauthorized does not.
    bool requiresSignIn() const;
    bool isRetryable() const;
    // The two fields of an `upgradeRequired` error; none for every other error.
    std::optional<UpgradeRequirement> upgradeRequirement() const;
    // True for `upgradeRequired` and for `api` errors with the code upgrade_required.
    static bool isUpgradeRequired(const std::exception& error);
    static bool isUpgradeRequired(const std::exception_ptr& error);

    // The localisation key of the text shown to people.
    QString textKey() const;
    // The text shown to people, in the app language current in `defaults`.
    QString errorDescription(const UserDefaults& defaults) const;

    // A diagnostic for logs and test output, never shown to people.
    const char* what() const noexcept override { return diagnostic_.c_str(); }

    friend bool operator==(const APIError& lhs, const APIError& rhs);
    friend bool operator!=(const APIError& lhs, const APIError& rhs) { return !(lhs == rhs); }

    // Whole seconds of a retry-after for the rate-limit text: truncated toward zero and held
    // within the signed 64-bit range (NaN reads as 0).
    static qint64 wholeRetrySeconds(double seconds);

private:
    explicit APIError(Kind kind);
    void buildDiagnostic();

    Kind kind_;
    APIErrorCode code_ = APIErrorCode::unknown;
    QString message_;
    bool retryable_ = false;
    std::optional<double> retryAfter_;
    std::optional<APIQuotaWindow> quotaWindow_;
    std::optional<QString> minVersion_;
    std::optional<QUrl> updateURL_;
    std::string diagnostic_;
};

} // namespace corvel
