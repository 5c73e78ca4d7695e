/*
 * Builds the JSON body that claims a repair upload; it is only written here, never read back.
 */
#include "api/APIRecordingRepairClaim.h"

#include "api/APIDateCoding.h"

namespace corvel {

QJsonObject APIRecordingRepairClaim::toJson() const {
    // The intent supplies a member name, not a value, so its raw text must differ from the other
    // names here, or one entry would replace the other.
    QJsonObject json{{QStringLiteral("client_id"), clientID.toString(QUuid::WithoutBraces).toLower()},
                     {QStringLiteral("duration_seconds"), durationSeconds},
                     {QStringLiteral("format"), QStringLiteral("wav")},
                     {QStringLiteral("sha256"), sha256},
                     {QStringLiteral("size_bytes"), sizeBytes},
                     {recordingUploadIntentRawValue(intent), true},
                     {QStringLiteral("started_at"), APIDateCoding::encode(startedAt)}};
    if (context) {
        json.insert(QStringLiteral("context"), *context);
    }
    return json;
}

} // namespace corvel
