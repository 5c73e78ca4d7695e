/*
 * Reads the answer to an upload claim, all three members being required. The chunk size is taken
 * as sent, so a zero or negative number is not filtered here.
 */
#include "api/APIRecordingUploadSlot.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIRecordingUploadSlot APIRecordingUploadSlot::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APIRecordingUploadSlot{reader.string(QStringLiteral("recording_id")),
                                  reader.url(QStringLiteral("upload_url")),
                                  reader.integer(QStringLiteral("chunk_size_bytes"))};
}

} // namespace corvel
