#pragma once

#include "transcription/SpeakerTurn.h"

#include <QList>

#include <optional>

namespace corvel {

// Which speaker turn belongs to a moment of the meeting: the one being spoken at the player's time,
// or for an evidence link that one or else the nearest turn within one second. Pure; any thread.
namespace MeetingNotePlaybackHighlighter {

std::optional<qsizetype> activeSpeakerTurnIndex(const QList<SpeakerTurn>& turns, double time);
std::optional<qsizetype> evidenceSpeakerTurnIndex(const QList<SpeakerTurn>& turns, double time);

} // namespace MeetingNotePlaybackHighlighter

} // namespace corvel
