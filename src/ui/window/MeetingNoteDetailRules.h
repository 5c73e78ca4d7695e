#pragma once

#include "recording/BackgroundProcessingPhase.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

struct MeetingNoteDetail;
struct MeetingNoteItem;

// What a note's pages take from the note and the recorder, decided apart from the views. Pure.
class MeetingNoteDetailRules {
public:
    // What the recorder reports about the work after the last stop.
    struct RecorderState {
        int activeTranscriptionCount = 0;
        std::optional<QString> lastTranscriptPath;
        std::optional<BackgroundProcessingPhase> phase;
    };

    // Only the local note the last recording wrote, while a transcription still runs, shows the
    // recorder's phase; a workspace note never does.
    static std::optional<BackgroundProcessingPhase> summaryProcessingPhase(const MeetingNoteItem& item,
                                                                           const RecorderState& recorder);
    // The copy action is offered only for a transcript with something in it.
    static bool offersTranscriptCopy(const MeetingNoteDetail& detail);
    // The start plus the length; nothing without a finite length.
    static std::optional<QDateTime> meetingEndedAt(const MeetingNoteItem& item);
};

} // namespace corvel
