#include "api/RecordingUploadIntent.h"

#include "api/APIEnumTable.h"

namespace corvel {

namespace {

// Declared with an alias so the table's name starts its line, where batching reads file-level names.
using IntentTable = APIEnumTable<RecordingUploadIntent, 2>;
const IntentTable kTable("RecordingUploadIntent", {{{RecordingUploadIntent::repair, "repair"},
                                                    {RecordingUploadIntent::reclaim, "reclaim"}}});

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
