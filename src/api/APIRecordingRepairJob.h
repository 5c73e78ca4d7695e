#pragma once

#include <QJsonValue>
#include <QString>

namespace corvel {

// The service's job that turns a completed repair upload into a note.
struct APIRecordingRepairJob {
    QString jobID;

    static constexpr const char* kTypeName = "APIRecordingRepairJob";
    static APIRecordingRepairJob fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIRecordingRepairJob&, const APIRecordingRepairJob&) = default;
};

} // namespace corvel
