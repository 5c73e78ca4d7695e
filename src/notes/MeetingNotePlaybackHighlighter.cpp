#include "notes/MeetingNotePlaybackHighlighter.h"

#include "transcription/SpeakerTurnLookup.h"

namespace corvel::MeetingNotePlaybackHighlighter {

// The lookup lives below the assistant library, whose evidence links validate times with it.
std::optional<qsizetype> activeSpeakerTurnIndex(const QList<SpeakerTurn>& turns, double time) {
    return SpeakerTurnLookup::activeSpeakerTurnIndex(turns, time);
}

std::optional<qsizetype> evidenceSpeakerTurnIndex(const QList<SpeakerTurn>& turns, double time) {
    return SpeakerTurnLookup::evidenceSpeakerTurnIndex(turns, time);
}

} // namespace corvel::MeetingNotePlaybackHighlighter
