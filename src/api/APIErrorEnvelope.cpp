/*
 * Decodes the JSON body of a refused request and turns it into the APIError that callers handle.
 * fromJson reads the outer object and hands its "error" member to Payload::fromJson; apiError then
 * picks the most specific kind the payload supports.
 */
#include "api/APIErrorEnvelope.h"

#include "api/APIJsonReader.h"

namespace corvel {

namespace {

const QString kDeviceOwnedByOtherAccount = QStringLiteral("device_owned_by_other_account");

} // namespace

APIErrorEnvelope::Payload APIErrorEnvelope::Payload::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    Payload payload;
    if (!reader.hasValue(QStringLiteral("code"))) {
        reader.string(QStringLiteral("code")); // throws with the missing-or-null wording
    }
    payload.code =
        decodeAPIErrorCode(reader.raw(QStringLiteral("code")), reader.pathOf(QStringLiteral("code")));
    payload.message = reader.string(QStringLiteral("message"));
    payload.retryable = reader.boolean(QStringLiteral("retryable"));
    payload.retryAfter = reader.optionalNumber(QStringLiteral("retry_after"));
    // The window is decoded only when present, so an absent one stays empty and does not make the
    // whole envelope unreadable.
    if (reader.hasValue(QStringLiteral("quota_window"))) {
        payload.quotaWindow = decodeAPIQuotaWindow(reader.raw(QStringLiteral("quota_window")),
                                                   reader.pathOf(QStringLiteral("quota_window")));
    }
    payload.reason = reader.optionalString(QStringLiteral("reason"));
    payload.minVersion = reader.optionalString(QStringLiteral("min_version"));
    payload.updateURL = reader.optionalUrl(QStringLiteral("update_url"));
    return payload;
}

APIErrorEnvelope APIErrorEnvelope::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APIErrorEnvelope{reader.record<Payload>(QStringLiteral("error"))};
}

// A conflict with another reason, or none, stays an api error. So does upgradeRequired without a
// version or URL, which APIError::isUpgradeRequired still recognises by its code. The two special
// kinds drop the payload's retry fields.
APIError APIErrorEnvelope::apiError() const {
    if (error.code == APIErrorCode::conflict && error.reason == kDeviceOwnedByOtherAccount) {
        return APIError::deviceConflict(error.message);
    }
    if (error.code == APIErrorCode::upgradeRequired && (error.minVersion || error.updateURL)) {
        return APIError::upgradeRequired(error.minVersion, error.updateURL, error.message);
    }
    return APIError::api(error.code, error.message, error.retryable, error.retryAfter, error.quotaWindow);
}

} // namespace corvel
