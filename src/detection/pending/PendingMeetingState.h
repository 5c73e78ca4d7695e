#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvel {

// Where a pending meeting stands between the start of its recording and its server note.
enum class PendingMeetingState {
    // This computer is recording it now.
    recording,
    // The service reports it running on another of the user's devices.
    recordingElsewhere,
    // Its audio is being repaired, by an upload from here or by the service's own recovery.
    recovering,
    // The recording has ended; the service is producing the note.
    awaitingServerNote,
    // It cannot become a note without the user; the meeting's failure fields say why.
    failed,
};

QString rawValue(PendingMeetingState state);
// Exact, case-sensitive; any other text gives nothing.
std::optional<PendingMeetingState> pendingMeetingStateFromRawValue(QStringView raw);

inline size_t qHash(PendingMeetingState state, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(state), seed);
}

// What the user can do about a failed pending meeting.
enum class PendingMeetingFailureRecovery {
    // Save the recording's note again.
    retrySave,
    // Only dismiss the meeting.
    dismiss,
};

} // namespace corvel
