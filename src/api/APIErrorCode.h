#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// The service's error codes, in the service's order.
enum class APIErrorCode {
    invalidRequest,
    unauthorized,
    verificationRequired,
    deviceRevoked,
    forbidden,
    notFound,
    conflict,
    quotaExceeded,
    planRequired,
    rateLimited,
    uploadMismatch,
    epochMismatch,
    internalError,
    signupDisabled,
    duplicateChangeID,
    paymentRequired,
    providerError,
    billingUnavailable,
    invalidSignature,
    amountMismatch,
    connectorNotConnected,
    connectorReauthRequired,
    destinationNotFound,
    upgradeRequired,
    unknown,
};

inline constexpr int kAPIErrorCodeCount = 25;

// The snake_case wire text of a code.
QString apiErrorCodeRawValue(APIErrorCode code);
// Exact, case-sensitive match; no value for any other text.
std::optional<APIErrorCode> apiErrorCodeFromRawValue(const QString& raw);
// Reads a code from JSON: any string, an unlisted one as `unknown`; anything else is refused.
APIErrorCode decodeAPIErrorCode(const QJsonValue& json, const QString& path);

} // namespace corvel
