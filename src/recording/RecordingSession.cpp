/*
 * Builds a session from its arguments and constants alone, with no device lookup or file access,
 * so equal arguments give equal sessions.
 */
#include "recording/RecordingSession.h"

namespace corvel {

RecordingSession RecordingSession::make(const QDateTime& startedAt, const QString& audioFile,
                                        AudioQuality audioQuality, const std::optional<QString>& plannedTitle,
                                        const QStringList& attendeeNames) {
    // Designated initialisers must follow the declaration order, so a field moved in the struct
    // has to move here too.
    return RecordingSession{
        .startedAt = startedAt,
        .recordURL = audioFile,
        .finalAudioURL = audioFile,
        .outputDevice = {0, QString::fromLatin1(kOutputDeviceName)},
        .micDevice = {0, QString::fromLatin1(kMicDeviceName)},
        .systemDevice = {0, QString::fromLatin1(kSystemDeviceName)},
        .audioQuality = audioQuality,
        .plannedTitle = plannedTitle,
        .attendeeNames = attendeeNames,
    };
}

} // namespace corvel
