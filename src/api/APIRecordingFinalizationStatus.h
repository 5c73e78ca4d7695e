#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

class UserDefaults;

// The service's view of one finished recording, polled after a stop. Its enumerations read
// unlisted texts as `unknown`; several members are lenient and take their default when the
// service sends a value of the wrong type.
struct APIRecordingFinalizationStatus {
    enum class State { pending, processing, ready, failed, unknown };
    enum class Failure { forkUnrecoverable, bufferMissing, truncated, noSpeech, uploadAbandoned, unknown };
    enum class Coverage { full, partial, none, unknown };
    enum class StoredBytesFormat { pcm, container, unknown };
    enum class EndedReason { quotaExceeded, unknown };

    State state = State::unknown;
    std::optional<QString> recordingID;
    std::optional<QString> jobID;
    std::optional<QString> noteID;
    bool audioAvailable = false;
    std::optional<Failure> error;
    std::optional<QString> errorMessage;
    qint64 acceptedBytes = 0;
    bool audioStored = false;
    std::optional<qint64> storedBytes;
    Coverage coverage = Coverage::unknown;
    std::optional<double> storedDurationMS;
    StoredBytesFormat storedBytesFormat = StoredBytesFormat::unknown;
    bool repairAvailable = false;
    bool repairing = false;
    bool resumable = false;
    std::optional<EndedReason> endedReason;
    QDateTime updatedAt;

    static constexpr const char* kTypeName = "APIRecordingFinalizationStatus";
    static APIRecordingFinalizationStatus fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APIRecordingFinalizationStatus&,
                           const APIRecordingFinalizationStatus&) = default;

    static QString stateRawValue(State state);
    static QString failureRawValue(Failure failure);
    static QString coverageRawValue(Coverage coverage);
    static QString storedBytesFormatRawValue(StoredBytesFormat format);
    static QString endedReasonRawValue(EndedReason reason);
    // Lenient: any string, unlisted ones as `unknown`; a value that is not a string is refused.
    static Failure decodeFailure(const QJsonValue& json, const QString& path);

    // The localisation key of the text shown for a failed recording: a quota cut wins over
    // whatever failure the service names.
    static QString failureKey(const std::optional<Failure>& error,
                              const std::optional<EndedReason>& endedReason);
    // That text in the app language current in `defaults`.
    static QString failureMessage(const std::optional<Failure>& error,
                                  const std::optional<EndedReason>& endedReason,
                                  const UserDefaults& defaults);
};

} // namespace corvel
