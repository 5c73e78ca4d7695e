/*
 * All three functions read one table, so writing an intent and reading it back can't disagree.
 */
#include "api/RecordingUploadIntent.h"

#include "api/APIEnumTable.h"

namespace corvel {

namespace {

// The size argument 2 matches the two rows; a new intent needs its own row here.
const APIEnumTable<RecordingUploadIntent, 2>
    kTable("RecordingUploadIntent",
           {{{RecordingUploadIntent::repair, "repair"}, {RecordingUploadIntent::reclaim, "reclaim"}}});

} // namespace

QString recordingUploadIntentRawValue(RecordingUploadIntent intent) {
    return kTable.rawValue(intent);
}

std::optional<RecordingUploadIntent> recordingUploadIntentFromRawValue(const QString& raw) {
    return kTable.fromRawValue(raw);
}

RecordingUploadIntent decodeRecordingUploadIntent(const QJsonValue& json, const QString& path) {
    return kTable.decodeStrict(json, path);
}

} // namespace corvel
