#pragma once

#include "transcription/SpeakerTurn.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// Evidence markers in the transcript handed to the assistant for cited prompts. Pure; any thread.
namespace SummaryEvidenceLink {

// The moment a turn stands for: its start when finite and not negative, else just before its end
// when that is finite and positive; nothing otherwise.
std::optional<double> evidenceTime(const SpeakerTurn& turn);

// Seconds as the markers write them: whole milliseconds, trailing zeros dropped ("42", "12.5",
// "12.125"); nothing for a value that is not finite, negative or too large.
std::optional<QString> formattedSeconds(double seconds);

// One "[corvel-target t=<seconds>] speaker: text" line per turn with text ("[corvel-target
// unavailable] ..." for a turn without a usable time); nothing when no turn has a usable time.
std::optional<QString> timestampedTranscript(const QList<SpeakerTurn>& turns);

} // namespace SummaryEvidenceLink

} // namespace corvel
