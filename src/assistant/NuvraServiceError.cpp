/*
 * Builds the errors of a failed assistant request and turns them into text. Each factory goes
 * through the private constructor, which starts a diagnostic from the case name; factories with a
 * payload store it and append it to that diagnostic. The text for people is not stored but worked
 * out from the case and payload when asked for, so it follows the language current at that moment.
 */
#include "assistant/NuvraServiceError.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

#include <cmath>
#include <limits>

namespace corvel {

namespace {

// These names go only into the diagnostic. The switch has no default label, so compilers can warn
// when a new case is left out.
const char* caseName(NuvraServiceError::Case kind) {
    switch (kind) {
    case NuvraServiceError::Case::rateLimited:
        return "rateLimited";
    case NuvraServiceError::Case::serverError:
        return "serverError";
    case NuvraServiceError::Case::localProvider:
        return "localProvider";
    case NuvraServiceError::Case::quotaExhausted:
        return "quotaExhausted";
    case NuvraServiceError::Case::authenticationFailed:
        return "authenticationFailed";
    case NuvraServiceError::Case::invalidResponse:
        return "invalidResponse";
    case NuvraServiceError::Case::invalidEndpoint:
        return "invalidEndpoint";
    case NuvraServiceError::Case::missingAPIKey:
        return "missingAPIKey";
    }
    return "unknown";
}

// The delay rounded up to whole seconds, when it is positive and the result fits a signed 64-bit
// integer; otherwise the plain rate-limit text is shown.
std::optional<qint64> wholeSecondsToWait(std::optional<double> retryAfter) {
    // The negated comparison turns away a delay that is not a number as well as zero and negative
    // ones, since every ordered comparison with it is false.
    if (!retryAfter || !(*retryAfter > 0)) {
        return std::nullopt;
    }
    // Rounding up keeps the wait from being understated: 12.3 becomes 13, and 0.2 becomes 1 rather
    // than 0.
    const double seconds = std::ceil(*retryAfter);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!(seconds < 9223372036854775808.0)) {
        // Infinity ends here too; converting a double outside the integer's range would be
        // undefined behaviour.
        return std::nullopt;
    }
    return static_cast<qint64>(seconds);
}

QString localized(const char* key, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
}

} // namespace

// The diagnostic is a member because `what()` hands out a pointer into it, which must stay valid
// while the error lives.
NuvraServiceError::NuvraServiceError(Case kind)
    : case_(kind)
    , diagnostic_(std::string("nuvra error ") + caseName(kind)) {}

NuvraServiceError NuvraServiceError::rateLimited(std::optional<double> retryAfter) {
    NuvraServiceError error(Case::rateLimited);
    error.retryAfter_ = retryAfter;
    // The delay goes in as given, even a zero or negative one that the text for people leaves out.
    if (retryAfter) {
        error.diagnostic_ += " retry_after=" + text::cNumber(*retryAfter).toStdString();
    }
    return error;
}

NuvraServiceError NuvraServiceError::serverError(int statusCode) {
    NuvraServiceError error(Case::serverError);
    error.statusCode_ = statusCode;
    error.diagnostic_ += " status=" + std::to_string(statusCode);
    return error;
}

NuvraServiceError NuvraServiceError::localProvider(const QString& message) {
    NuvraServiceError error(Case::localProvider);
    error.message_ = message;
    // The message becomes part of the diagnostic, so whatever a caller puts in it also appears
    // wherever `what()` is logged.
    error.diagnostic_ += ": " + message.toStdString();
    return error;
}

NuvraServiceError NuvraServiceError::quotaExhausted() {
    return NuvraServiceError(Case::quotaExhausted);
}

NuvraServiceError NuvraServiceError::authenticationFailed() {
    return NuvraServiceError(Case::authenticationFailed);
}

NuvraServiceError NuvraServiceError::invalidResponse() {
    return NuvraServiceError(Case::invalidResponse);
}

NuvraServiceError NuvraServiceError::invalidEndpoint() {
    return NuvraServiceError(Case::invalidEndpoint);
}

NuvraServiceError NuvraServiceError::missingAPIKey() {
    return NuvraServiceError(Case::missingAPIKey);
}

QString NuvraServiceError::errorDescription(const UserDefaults& defaults) const {
    switch (case_) {
    case Case::rateLimited:
        // With a delay of 12.3 the format is filled with 13; with no usable delay control falls to
        // the plain text below.
        if (const std::optional<qint64> seconds = wholeSecondsToWait(retryAfter_)) {
            return text::fillPlaceholders(localized("nuvra_rate_limited_retry_format", defaults), {*seconds});
        }
        return localized("nuvra_rate_limited", defaults);
    case Case::serverError:
        return text::fillPlaceholders(localized("nuvra_provider_error_format", defaults),
                                      {static_cast<qint64>(statusCode_)});
    case Case::localProvider:
        // Returned as stored; `defaults` plays no part, so a later change of language does not
        // alter it.
        return message_;
    case Case::quotaExhausted:
        return localized("nuvra_quota_exhausted", defaults);
    case Case::authenticationFailed:
        return localized("nuvra_authentication_failed", defaults);
    case Case::invalidResponse:
        return localized("nuvra_invalid_response", defaults);
    case Case::invalidEndpoint:
        return localized("nuvra_invalid_endpoint", defaults);
    case Case::missingAPIKey:
        return localized("nuvra_missing_api_key", defaults);
    }
    return {};
}

} // namespace corvel
