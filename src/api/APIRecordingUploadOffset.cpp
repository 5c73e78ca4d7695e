/*
 * Reads how far an upload has got from the required integer received_bytes; its range is not
 * checked here.
 */
#include "api/APIRecordingUploadOffset.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIRecordingUploadOffset APIRecordingUploadOffset::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APIRecordingUploadOffset{reader.integer(QStringLiteral("received_bytes"))};
}

} // namespace corvel
