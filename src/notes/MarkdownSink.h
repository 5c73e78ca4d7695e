#pragma once

#include "notes/ReusablePromptRun.h"
#include "notes/TranscriptPayload.h"
#include "transcription/TranscriptRevisionMetadata.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace corvel {

// Writes the local note file: the exact text of a note, its assistant-run section on its own (the
// store reuses it when it adds runs), and the transcript-metadata comment. The fixed texts are English
// literals, never localised. Pure; any thread.
namespace MarkdownSink {

// The whole file: lines joined by line feeds, no line feed after the last one.
QString renderMarkdown(const TranscriptPayload& payload);
// "## Ask Corvel Results", each run's lines with one blank line between runs, one closing blank line;
// nothing for no runs.
QStringList promptRunsSectionLines(const QList<ReusablePromptRun>& runs);
QStringList promptRunLines(const ReusablePromptRun& run);
// "<!-- corvel-transcript-metadata: {json} -->" on one line.
std::optional<QString> transcriptMetadataComment(const TranscriptRevisionMetadata& metadata);
// The record of the first metadata comment line of a note's text; nothing on any problem.
std::optional<TranscriptRevisionMetadata> transcriptMetadata(QStringView noteText);

// Clock text of a turn time: "mm:ss" below an hour, "h:mm:ss" from an hour on; floor, negative as 0.
QString formatTime(double seconds);
// A backtick fence longer than any backtick run inside the text, at least three.
QString fenceDelimiter(QStringView text);

} // namespace MarkdownSink

} // namespace corvel
