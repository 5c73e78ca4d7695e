#pragma once

#include <QJsonValue>
#include <QString>

namespace corvel {

// How many bytes of the file the service holds, counted from its start.
struct APIRecordingUploadOffset {
    qint64 receivedBytes = 0;

    static constexpr const char* kTypeName = "APIRecordingUploadOffset";
    static APIRecordingUploadOffset fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIRecordingUploadOffset&, const APIRecordingUploadOffset&) = default;
};

} // namespace corvel
