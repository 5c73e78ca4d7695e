/*
 * Converts error codes to and from their wire text through one table, where a text's position is
 * the numeric value of its code.
 */
#include "api/APIErrorCode.h"

#include "api/APIJsonReader.h"

#include <array>

namespace corvel {

namespace {

// The order must match APIErrorCode exactly: conflict has the value 6 and finds its text at index
// 6. A swapped pair would silently translate both codes wrongly, and a missing text would leave a
// null pointer at the end.
constexpr std::array<const char*, kAPIErrorCodeCount> kRawValues = {
    "invalid_request",
    "unauthorized",
    "verification_required",
    "device_revoked",
    "forbidden",
    "not_found",
    "conflict",
    "quota_exceeded",
    "plan_required",
    "rate_limited",
    "upload_mismatch",
    "epoch_mismatch",
    "internal_error",
    "signup_disabled",
    "duplicate_change_id",
    "payment_required",
    "provider_error",
    "billing_unavailable",
    "invalid_signature",
    "amount_mismatch",
    "connector_not_connected",
    "connector_reauth_required",
    "destination_not_found",
    "upgrade_required",
    "unknown",
};

} // namespace

QString apiErrorCodeRawValue(APIErrorCode code) {
    // at() throws std::out_of_range for a value outside the table instead of reading past it.
    return QString::fromLatin1(kRawValues.at(static_cast<std::size_t>(code)));
}

std::optional<APIErrorCode> apiErrorCodeFromRawValue(const QString& raw) {
    for (std::size_t index = 0; index < kRawValues.size(); ++index) {
        if (raw == QLatin1String(kRawValues.at(index))) {
            return static_cast<APIErrorCode>(index);
        }
    }
    return std::nullopt;
}

APIErrorCode decodeAPIErrorCode(const QJsonValue& json, const QString& path) {
    return apiErrorCodeFromRawValue(APIJsonReader::readString(json, path)).value_or(APIErrorCode::unknown);
}

} // namespace corvel
