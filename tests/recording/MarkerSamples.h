/*
 * Builds a fully populated sample marker for tests, and edited copies of its JSON. withKey()
 * encodes fullMarker(), changes a single key and serialises again, so editing a sample value here
 * also changes the bytes that tests compare against.
 */
#pragma once

#include "recording/ActiveRecordingMarker.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace corvel::test {

inline QUuid meeting() {
    return QUuid::fromString(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
}

// A marker with every field set, including a "/" in two texts and a non-ASCII title.
inline ActiveRecordingMarker fullMarker(const QUuid& meetingID = meeting(),
                                        const QDateTime& startedAt = QDateTime(QDate(2026, 3, 2),
                                                                               QTime(10, 0, 0), Qt::UTC)) {
    ActiveRecordingMarker marker;
    marker.ownerID = QStringLiteral("user-7");
    marker.serverNoteID = QStringLiteral("note/42");
    marker.repairJobID = QStringLiteral("job-1");
    // 3 here and high below differ from the values read for absent keys, 0 and compact, so a key
    // lost on the way is noticed.
    marker.repairAttempts = 3;
    marker.repairUploadIntent = RecordingUploadIntent::reclaim;
    marker.meetingID = meetingID;
    // Stays the same when the caller passes another meetingID.
    marker.audioPath = QStringLiteral("/home/ana/Recordings/3f2504e0-4f89-41d3-9a0c-0305e82c3301.wav");
    marker.startedAt = startedAt;
    marker.outputDeviceName = QStringLiteral("System Audio");
    marker.microphoneDeviceName = QStringLiteral("System Audio");
    marker.systemDeviceName = QStringLiteral("ScreenCaptureKit");
    marker.audioQuality = AudioQuality::high;
    marker.plannedTitle = QStringLiteral("Planning \u00e9t\u00e9");
    marker.attendeeNames = {QStringLiteral("Ana"), QStringLiteral("Budi")};
    return marker;
}

// The bytes of fullMarker() with `key` set to `value`, or removed when `value` is undefined.
inline QByteArray withKey(const char* key, const QJsonValue& value) {
    QJsonObject object = QJsonDocument::fromJson(fullMarker().encoded()).object();
    // Only undefined removes the key; QJsonValue::Null is inserted and leaves the key present with
    // a null.
    if (value.isUndefined())
        object.remove(QLatin1String(key));
    else
        object.insert(QLatin1String(key), value);
    // Writes "/" unescaped, so these bytes differ from encoded() even when the value is unchanged.
    return QJsonDocument(object).toJson();
}

} // namespace corvel::test
