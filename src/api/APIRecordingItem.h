#pragma once

#include "api/APIRecordingFinalizationStatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// One of the user's recordings as the service lists it (the field map of a "recording" change of
// the workspace pull). The workspace cache keeps this JSON form as its snapshot.
struct APIRecordingItem {
    enum class State { recording, processing, ready, failed, unknown };
    enum class AutoRecovery { pending, exhausted, unavailable, unknown };

    QUuid clientID;
    std::optional<QString> title;
    State state = State::unknown;
    bool dismissed = false;
    std::optional<QString> noteID;
    std::optional<double> durationSeconds;
    bool recoverable = false;
    bool audioAvailable = false;
    qint64 acceptedBytes = 0;
    QDateTime startedAt;
    QDateTime updatedAt;
    std::optional<APIRecordingFinalizationStatus::Failure> error;
    std::optional<QString> errorMessage;
    std::optional<QString> sourceClientID;
    std::optional<bool> noteDeleted;
    std::optional<AutoRecovery> autoRecovery;

    static constexpr const char* kTypeName = "APIRecordingItem";
    static APIRecordingItem fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APIRecordingItem&, const APIRecordingItem&) = default;

    static QString stateRawValue(State state);
    static QString autoRecoveryRawValue(AutoRecovery recovery);

    // The service will retry this recording by itself.
    bool isAutoRecoveryPending() const;
};

} // namespace corvel
