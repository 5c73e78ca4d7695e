#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// Why a local recording is uploaded again. The raw values are also stored in the active-recording
// marker, so they never change.
enum class RecordingUploadIntent { repair, reclaim };

QString recordingUploadIntentRawValue(RecordingUploadIntent intent);
// Exact, case-sensitive.
std::optional<RecordingUploadIntent> recordingUploadIntentFromRawValue(const QString& raw);
RecordingUploadIntent decodeRecordingUploadIntent(const QJsonValue& json, const QString& path);

} // namespace corvel
