#include "ui/window/MeetingNoteDetailRules.h"

#include "notes/MeetingNoteDetail.h"

#include <algorithm>
#include <cmath>

namespace corvel {

std::optional<BackgroundProcessingPhase>
MeetingNoteDetailRules::summaryProcessingPhase(const MeetingNoteItem& item, const RecorderState& recorder) {
    if (item.workspaceID) {
        return std::nullopt;
    }
    if (recorder.activeTranscriptionCount < 1) {
        return std::nullopt;
    }
    if (!recorder.lastTranscriptPath) {
        return std::nullopt;
    }
    if (*recorder.lastTranscriptPath != item.url.path()) {
        return std::nullopt;
    }
    return recorder.phase;
}

bool MeetingNoteDetailRules::offersTranscriptCopy(const MeetingNoteDetail& detail) {
    // What the copy would hold is not built here: for a long transcript that alone takes longer than
    // a frame. A copy has something in it when a turn has visible text (each such turn gives a line
    // holding it), or, without one, when the plain transcript has.
    const auto visible = [](QStringView text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar character) { return !character.isSpace(); });
    };
    if (std::any_of(detail.speakerTurns.cbegin(), detail.speakerTurns.cend(),
                    [&](const SpeakerTurn& turn) { return visible(turn.text); })) {
        return true;
    }
    return visible(detail.transcript);
}

std::optional<QDateTime> MeetingNoteDetailRules::meetingEndedAt(const MeetingNoteItem& item) {
    // Beyond a few million years the date itself would be invalid.
    constexpr double kLongestSeconds = 1e14;
    if (!item.duration || !std::isfinite(*item.duration) || std::abs(*item.duration) > kLongestSeconds) {
        return std::nullopt;
    }
    return item.displayDate.addMSecs(static_cast<qint64>(std::llround(*item.duration * 1000.0)));
}

} // namespace corvel
