#pragma once

#include "assistant/StandaloneSummaryEvidenceLink.h"
#include "transcription/SpeakerTurn.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace corvel {

// Evidence markers in the transcript handed to the assistant for cited prompts, and the links into
// the transcript ("corvel://transcript?t=<seconds>") that answers carry. Pure; any thread.
namespace SummaryEvidenceLink {

// The moment a turn stands for: its start when finite and not negative, else just before its end
// when that is finite and positive; nothing otherwise.
std::optional<double> evidenceTime(const SpeakerTurn& turn);

// Seconds as the markers write them: whole milliseconds, trailing zeros dropped ("42", "12.5",
// "12.125"); nothing for a value that is not finite, negative or whose milliseconds do not fit in
// 64 bits.
std::optional<QString> formattedSeconds(double seconds);

// One "[corvel-target t=<seconds>] speaker: text" line per turn with text ("[corvel-target
// unavailable] ..." for a turn without a usable time); nothing when no turn has a usable time.
std::optional<QString> timestampedTranscript(const QList<SpeakerTurn>& turns);

// The time an evidence URL names (scheme "corvel", host "transcript", exactly one "t" holding a
// whole finite non-negative decimal), without consulting a transcript.
std::optional<double> targetTime(const QUrl& url);

// The target time when it lies at most 1 s past a known positive duration and a turn belongs to it.
std::optional<double> validatedTime(const QUrl& url, const QList<SpeakerTurn>& speakerTurns,
                                    std::optional<double> duration);

// The text of an answer as it may be shown: a timed marker at the end of a list item, quote or
// paragraph line becomes a link around that line's text when the time validates; every other marker
// goes; "corvel:" links that do not validate keep only their label. No marker survives.
QString sanitizeMarkdown(QStringView markdown, const QList<SpeakerTurn>& speakerTurns,
                         std::optional<double> duration);

// A line that is one evidence link and nothing else (blanks around it aside).
std::optional<StandaloneSummaryEvidenceLink> standaloneLink(QStringView line);

// Every marker removed, trailing spaces and tabs dropped from every line, lines joined with "\n".
QString removingRawTargetMarkers(QStringView text);

// The steps of sanitising, on one line or a whole text.
QString removingRawEvidenceTargets(QStringView line);
QString repairRawEvidenceTargets(QStringView text, const QList<SpeakerTurn>& speakerTurns,
                                 std::optional<double> duration);

} // namespace SummaryEvidenceLink

} // namespace corvel
