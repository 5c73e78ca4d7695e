#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

namespace corvel {

// Where the chunks of a claimed repair upload go, and in what size the service wants them.
struct APIRecordingUploadSlot {
    QString recordingID;
    QUrl uploadURL;
    qint64 chunkSizeBytes = 0;

    static constexpr const char* kTypeName = "APIRecordingUploadSlot";
    static APIRecordingUploadSlot fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIRecordingUploadSlot&, const APIRecordingUploadSlot&) = default;
};

} // namespace corvel
