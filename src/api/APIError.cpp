/*
 * Builds the errors of service calls, with one factory per kind, and answers whether to sign in
 * again, retry, update the app or show a given text. The kind decides which stored fields carry
 * meaning, so the queries check it before the fields. Each factory fills its fields first and
 * calls buildDiagnostic last, because what() returns the string stored then and would miss later
 * changes. Text for people takes a separate path, from textKey through errorDescription, and
 * leaves the service's message out.
 */
#include "api/APIError.h"

#include "api/APIText.h"

#include <cmath>
#include <limits>

namespace corvel {

APIError::APIError(Kind kind)
    : kind_(kind) {}

APIError APIError::api(APIErrorCode code, const QString& message, bool retryable,
                       std::optional<double> retryAfter, std::optional<APIQuotaWindow> quotaWindow) {
    APIError error(Kind::api);
    error.code_ = code;
    error.message_ = message;
    error.retryable_ = retryable;
    error.retryAfter_ = retryAfter;
    error.quotaWindow_ = quotaWindow;
    error.buildDiagnostic();
    return error;
}

APIError APIError::deviceConflict(const QString& message) {
    APIError error(Kind::deviceConflict);
    // code() derives conflict from the kind alone; this keeps the stored field in step with it.
    error.code_ = APIErrorCode::conflict;
    error.message_ = message;
    error.buildDiagnostic();
    return error;
}

APIError APIError::transport(const QString& description) {
    APIError error(Kind::transport);
    error.message_ = description;
    error.buildDiagnostic();
    return error;
}

APIError APIError::malformedResponse(const QString& detail) {
    APIError error(Kind::malformedResponse);
    error.message_ = detail;
    error.buildDiagnostic();
    return error;
}

// code_ stays unknown and code() returns nothing for this kind, so use isUpgradeRequired rather
// than a comparison of codes to recognise it.
APIError APIError::upgradeRequired(const std::optional<QString>& minVersion,
                                   const std::optional<QUrl>& updateURL, const QString& message) {
    APIError error(Kind::upgradeRequired);
    error.minVersion_ = minVersion;
    error.updateURL_ = updateURL;
    error.message_ = message;
    error.buildDiagnostic();
    return error;
}

APIError APIError::notAuthenticated() {
    APIError error(Kind::notAuthenticated);
    error.buildDiagnostic();
    return error;
}

std::optional<APIErrorCode> APIError::code() const {
    switch (kind_) {
    case Kind::api:
        return code_;
    case Kind::deviceConflict:
        return APIErrorCode::conflict;
    default:
        // The remaining kinds hold only the default unknown in code_, which must not pass for a
        // code the service sent.
        return std::nullopt;
    }
}

bool APIError::requiresSignIn() const {
    return kind_ == Kind::api &&
           (code_ == APIErrorCode::verificationRequired || code_ == APIErrorCode::deviceRevoked);
}

// An api error follows the service's flag whatever its code, so even rateLimited is not retryable
// when the flag is false. A transport error is retryable here although retryable() reads false for
// it.
bool APIError::isRetryable() const {
    switch (kind_) {
    case Kind::api:
        return retryable_;
    case Kind::transport:
        return true;
    default:
        return false;
    }
}

// An api error with the code upgradeRequired yields nothing here although isUpgradeRequired is
// true for it, so callers must cope with an upgrade that has no details.
std::optional<APIError::UpgradeRequirement> APIError::upgradeRequirement() const {
    if (kind_ != Kind::upgradeRequired) {
        return std::nullopt;
    }
    return UpgradeRequirement{minVersion_, updateURL_};
}

bool APIError::isUpgradeRequired(const std::exception& error) {
    // The pointer form of the cast gives null for an unrelated exception, where the reference form
    // would throw.
    const auto* apiError = dynamic_cast<const APIError*>(&error);
    if (apiError == nullptr) {
        return false;
    }
    return apiError->kind_ == Kind::upgradeRequired ||
           (apiError->kind_ == Kind::api && apiError->code_ == APIErrorCode::upgradeRequired);
}

bool APIError::isUpgradeRequired(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so it has to be ruled out first.
    if (!error) {
        return false;
    }
    // An exception_ptr can be inspected only by rethrowing it. Catching by reference keeps the
    // dynamic type that the other overload's cast depends on, and the last handler absorbs thrown
    // values not derived from std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return isUpgradeRequired(caught);
    } catch (...) {
        return false;
    }
}

// Works in two stages: every kind but api has one fixed key, while api leaves the first switch and
// is decided by its code.
QString APIError::textKey() const {
    switch (kind_) {
    case Kind::deviceConflict:
        return QStringLiteral("error_device_conflict");
    case Kind::transport:
        return QStringLiteral("error_network_offline");
    case Kind::malformedResponse:
        return QStringLiteral("error_unexpected_response");
    case Kind::upgradeRequired:
        return QStringLiteral("error_upgrade_required");
    case Kind::notAuthenticated:
        return QStringLiteral("error_signed_out");
    case Kind::api:
        break;
    }
    switch (code_) {
    case APIErrorCode::unauthorized:
        return QStringLiteral("error_unauthorized");
    case APIErrorCode::verificationRequired:
        return QStringLiteral("error_verification_required");
    case APIErrorCode::deviceRevoked:
        return QStringLiteral("error_device_revoked");
    case APIErrorCode::notFound:
        return QStringLiteral("error_not_found");
    case APIErrorCode::conflict:
        return QStringLiteral("error_conflict");
    case APIErrorCode::quotaExceeded:
        // An absent window compares unequal to day, so it gets the monthly text.
        return quotaWindow_ == APIQuotaWindow::day ? QStringLiteral("error_quota_exceeded_today")
                                                   : QStringLiteral("error_quota_exceeded_month");
    case APIErrorCode::planRequired:
    case APIErrorCode::paymentRequired:
        return QStringLiteral("error_plan_required");
    case APIErrorCode::rateLimited:
        // The seconds variant needs a number, which errorDescription supplies under the same
        // condition; change both together.
        return retryAfter_ ? QStringLiteral("error_rate_limit_seconds")
                           : QStringLiteral("error_rate_limit_generic");
    case APIErrorCode::uploadMismatch:
    case APIErrorCode::epochMismatch:
        return QStringLiteral("error_upload_mismatch");
    case APIErrorCode::signupDisabled:
        return QStringLiteral("error_signup_disabled");
    case APIErrorCode::providerError:
        return QStringLiteral("error_provider_unavailable");
    case APIErrorCode::billingUnavailable:
        return QStringLiteral("error_billing_unavailable");
    case APIErrorCode::connectorNotConnected:
        return QStringLiteral("error_connector_not_connected");
    case APIErrorCode::connectorReauthRequired:
        return QStringLiteral("error_connector_reauth_required");
    case APIErrorCode::destinationNotFound:
        return QStringLiteral("error_connector_destination_missing");
    case APIErrorCode::upgradeRequired:
        return QStringLiteral("error_upgrade_required");
    // These codes are listed instead of falling under a default, so a compiler that warns about
    // unhandled enumerators will point out a newly added one.
    case APIErrorCode::invalidRequest:
    case APIErrorCode::forbidden:
    case APIErrorCode::internalError:
    case APIErrorCode::duplicateChangeID:
    case APIErrorCode::invalidSignature:
    case APIErrorCode::amountMismatch:
    case APIErrorCode::unknown:
        break;
    }
    return QStringLiteral("error_server_generic");
}

QString APIError::errorDescription(const UserDefaults& defaults) const {
    const QString key = textKey();
    if (kind_ == Kind::api && code_ == APIErrorCode::rateLimited && retryAfter_) {
        return APIText::localizedInteger(key, wholeRetrySeconds(*retryAfter_), defaults);
    }
    return APIText::localized(key, defaults);
}

// Converting a double outside the target range to an integer is undefined behaviour, so NaN and
// both ends are handled before the cast. 2.9 gives 2, -0.5 gives 0, and positive infinity gives
// the maximum.
qint64 APIError::wholeRetrySeconds(double seconds) {
    if (std::isnan(seconds)) {
        return 0;
    }
    const double truncated = std::trunc(seconds);
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (truncated >= kLimit) {
        return std::numeric_limits<qint64>::max();
    }
    // Strict, unlike the upper test, because -2^63 is itself a valid qint64 and converts exactly.
    if (truncated < -kLimit) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(truncated);
}

void APIError::buildDiagnostic() {
    QString text;
    switch (kind_) {
    case Kind::api:
        // Passing both values to one arg call substitutes them in a single pass, so a "%1" inside
        // the service's message stays as it is.
        text = QStringLiteral("api(%1): %2").arg(apiErrorCodeRawValue(code_), message_);
        break;
    case Kind::deviceConflict:
        text = QStringLiteral("deviceConflict: ") + message_;
        break;
    case Kind::transport:
        text = QStringLiteral("transport: ") + message_;
        break;
    case Kind::malformedResponse:
        text = QStringLiteral("malformedResponse: ") + message_;
        break;
    case Kind::upgradeRequired:
        text = QStringLiteral("upgradeRequired(%1): %2")
                   .arg(minVersion_.value_or(QStringLiteral("-")), message_);
        break;
    case Kind::notAuthenticated:
        text = QStringLiteral("notAuthenticated");
        break;
    }
    // Stored as a member because what() hands out a pointer into it, which is valid only while
    // this error lives and is not reassigned.
    diagnostic_ = text.toStdString();
}

// Compares only the fields that matter for the kind; deviceConflict, transport and
// malformedResponse are settled by the message. An api error whose retryAfter is NaN is unequal
// even to itself.
bool operator==(const APIError& lhs, const APIError& rhs) {
    if (lhs.kind_ != rhs.kind_) {
        return false;
    }
    switch (lhs.kind_) {
    case APIError::Kind::api:
        return lhs.code_ == rhs.code_ && lhs.message_ == rhs.message_ && lhs.retryable_ == rhs.retryable_ &&
               lhs.retryAfter_ == rhs.retryAfter_ && lhs.quotaWindow_ == rhs.quotaWindow_;
    case APIError::Kind::upgradeRequired:
        return lhs.minVersion_ == rhs.minVersion_ && lhs.updateURL_ == rhs.updateURL_ &&
               lhs.message_ == rhs.message_;
    case APIError::Kind::notAuthenticated:
        return true;
    default:
        return lhs.message_ == rhs.message_;
    }
}

} // namespace corvel
