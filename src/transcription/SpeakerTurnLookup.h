#pragma once

#include "transcription/SpeakerTurn.h"

#include <QList>

#include <optional>

namespace corvel {

// Which speaker turn belongs to a moment of the meeting: the one being spoken at a time, or for an
// evidence link that one or else the nearest turn within one second. The playback highlighter and
// the evidence-link checks share it. Pure; any thread.
namespace SpeakerTurnLookup {

std::optional<qsizetype> activeSpeakerTurnIndex(const QList<SpeakerTurn>& turns, double time);
std::optional<qsizetype> evidenceSpeakerTurnIndex(const QList<SpeakerTurn>& turns, double time);

} // namespace SpeakerTurnLookup

} // namespace corvel
