#pragma once

#include "transcription/RecordingTranscriptModel.h"

#include <QString>

#include <optional>

namespace corvel {

struct PendingMeeting;
class UserDefaults;

// What the transcript area of a meeting being recorded here says while no transcript text has
// arrived: connecting, reconnecting, failed, or waiting for speech. Pure; main thread.
class PendingMeetingLiveTranscriptPresentation {
public:
    enum class Case { connecting, reconnecting, failed, waiting };

    // None unless the meeting is recorded here and has no transcript yet. The message of a failed
    // live transcription is not shown.
    static std::optional<Case> of(const PendingMeeting& meeting,
                                  const RecordingTranscriptModel::State& transcriptState);

    static QString titleKey(Case presentation);
    static QString subtitleKey(Case presentation);
    static QString title(Case presentation, const UserDefaults& defaults);
    static QString subtitle(Case presentation, const UserDefaults& defaults);
};

} // namespace corvel
