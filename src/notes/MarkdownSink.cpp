/*
 * Turns a transcript payload into the text of a note file and reads one piece of it back, the
 * metadata comment. renderMarkdown() collects lines from top to bottom and joins them once at the
 * end, taking the comment and the prompt runs from functions that callers can also use alone.
 * Writer and reader share the same prefix and suffix constants, so changing either would stop
 * comments in existing files from being found. Prompts and results keep their line breaks and go
 * between fences sized to hold them.
 */
#include "notes/MarkdownSink.h"

#include "assistant/MarkdownLines.h"
#include "assistant/SummaryMarkdownFormatter.h"
#include "foundation/Text.h"

#include <cmath>
#include <limits>

namespace corvel::MarkdownSink {

namespace {

const QString kMetadataPrefix = QStringLiteral("<!-- corvel-transcript-metadata:");
const QString kMetadataSuffix = QStringLiteral(" -->");

// Single-line fields must stay on their line: a line break in a title or a turn would otherwise
// start a line of its own (a "## " heading, a fact, a turn) when the file is read back.
QString singleLine(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (markdown::isNewline(c))
            c = QLatin1Char(' ');
    }
    return out;
}

// The bound lies just under the largest qint64, about 9.22e18, so a time that passes still fits
// once formatTime() turns it into whole seconds.
bool isUsableTime(const std::optional<double>& time) {
    return time && std::isfinite(*time) && std::abs(*time) < 9.2e18;
}

// Picks the form by which times are usable: 5 and 65 give "[00:05 - 01:05] ", while an end that is
// not after the start is dropped and leaves "[00:05] ". An end alone is shown the same way, and
// with neither the turn gets no prefix.
QString timePrefix(const SpeakerTurn& turn) {
    const bool hasStart = isUsableTime(turn.startTime);
    const bool hasEnd = isUsableTime(turn.endTime);
    if (hasStart && hasEnd && *turn.endTime > *turn.startTime)
        return QLatin1Char('[') + formatTime(*turn.startTime) + QStringLiteral(" - ") +
               formatTime(*turn.endTime) + QStringLiteral("] ");
    if (hasStart)
        return QLatin1Char('[') + formatTime(*turn.startTime) + QStringLiteral("] ");
    if (hasEnd)
        return QLatin1Char('[') + formatTime(*turn.endTime) + QStringLiteral("] ");
    return {};
}

} // namespace

QString formatTime(double seconds) {
    if (!std::isfinite(seconds))
        return QStringLiteral("00:00");
    // The range is checked on the double, before the cast, because converting a value that does
    // not fit into qint64 is undefined. For example, 3725.9 floors to 3725 and prints as
    // "1:02:05", and 65 prints as "01:05".
    const double floored = std::floor(seconds);
    const qint64 n = floored >= 9.2e18 ? std::numeric_limits<qint64>::max()
                                       : (floored <= 0 ? 0 : static_cast<qint64>(floored));
    if (n >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(n / 3600),
                                 static_cast<long long>((n % 3600) / 60), static_cast<long long>(n % 60));
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(n / 60), static_cast<long long>(n % 60));
}

QString fenceDelimiter(QStringView text) {
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        // Any other character resets the run, so only adjacent backticks count. A text whose
        // longest run is 3 gets a fence of 4; one with no backticks, or a run of 2, gets 3.
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return QString(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
}

QStringList promptRunLines(const ReusablePromptRun& run) {
    QStringList lines;
    lines.append(QStringLiteral("### ") + singleLine(run.promptTitle));
    lines.append(QStringLiteral("- Created: ") + text::formatISO8601(run.createdAt));
    lines.append(QStringLiteral("- Kind: ") + rawValue(run.kind));
    // An unset optional field leaves out its whole line rather than writing an empty value.
    if (run.submissionSequence)
        lines.append(QStringLiteral("- Submission sequence: ") + QString::number(*run.submissionSequence));
    if (run.contextVersion)
        lines.append(QStringLiteral("- Context version: ") + QString::number(*run.contextVersion));
    if (run.contextUpdatedAt)
        lines.append(QStringLiteral("- Context updated: ") + text::formatISO8601(*run.contextUpdatedAt));
    const QString prompt = run.prompt.trimmed();
    const QString trimmedResult = run.result.trimmed();
    const QString result = trimmedResult.isEmpty() ? QStringLiteral("(No result returned.)") : trimmedResult;
    // Each fence is measured on its own text, so a backtick block inside the prompt or result
    // cannot close the block around it. An empty result gets three backticks, enough for the
    // placeholder, which contains none.
    const QString promptFence = fenceDelimiter(prompt);
    const QString resultFence = fenceDelimiter(trimmedResult);
    lines << QString() << QStringLiteral("**Prompt**") << QString() << promptFence + QStringLiteral("text")
          << prompt << promptFence << QString() << QStringLiteral("**Result**") << QString()
          << resultFence + QStringLiteral("markdown") << result << resultFence;
    return lines;
}

QStringList promptRunsSectionLines(const QList<ReusablePromptRun>& runs) {
    if (runs.isEmpty())
        return {};
    QStringList lines{QStringLiteral("## Ask Corvel Results")};
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (i > 0)
            lines.append(QString());
        lines.append(promptRunLines(runs[i]));
    }
    // The closing blank line separates the section from whatever heading follows, so callers must
    // not add another.
    lines.append(QString());
    return lines;
}

// A record with no stored text gives nothing, and renderMarkdown() then writes no comment line at
// all.
std::optional<QString> transcriptMetadataComment(const TranscriptRevisionMetadata& metadata) {
    const QByteArray json = metadata.storedText();
    if (json.isEmpty())
        return std::nullopt;
    return kMetadataPrefix + QLatin1Char(' ') + QString::fromUtf8(json) + kMetadataSuffix;
}

std::optional<TranscriptRevisionMetadata> transcriptMetadata(QStringView noteText) {
    // Most of a note is transcript: look at lines only when the comment's prefix occurs at all.
    if (!noteText.contains(kMetadataPrefix))
        return std::nullopt;
    for (const QString& line : markdown::splitLines(noteText)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(kMetadataPrefix))
            continue;
        // Only the first comment line counts, readable or not.
        if (!trimmed.endsWith(kMetadataSuffix) ||
            trimmed.size() < kMetadataPrefix.size() + kMetadataSuffix.size())
            return std::nullopt;
        // The length check above keeps this count from going negative. The inner trim drops the
        // space that the writer puts between prefix and JSON.
        const QString json =
            trimmed
                .mid(kMetadataPrefix.size(), trimmed.size() - kMetadataPrefix.size() - kMetadataSuffix.size())
                .trimmed();
        return TranscriptRevisionMetadata::fromStoredText(json.toUtf8());
    }
    return std::nullopt;
}

QString renderMarkdown(const TranscriptPayload& payload) {
    const QString startedAt = text::formatISO8601(payload.startedAt);
    // A missing or blank title ends up empty here, and the heading then falls back to the start
    // time.
    const QString title = singleLine(payload.title.value_or(QString()).trimmed());
    QStringList lines;
    lines.append(QStringLiteral("# ") +
                 (title.trimmed().isEmpty() ? QStringLiteral("Transcript \u2014 ") + startedAt : title));
    lines.append(QStringLiteral("- Date: ") + startedAt);
    lines.append(QStringLiteral("- Duration: ") + QString::asprintf("%.1f", payload.duration) +
                 QStringLiteral(" seconds"));
    lines.append(QStringLiteral("- Output Device: ") + payload.outputDeviceName);
    lines.append(QStringLiteral("- Mic: ") + payload.micDeviceName);
    lines.append(QStringLiteral("- Source File: ") + payload.sourceAudioURL.toLocalFile());
    // Placed ahead of the summary, prompts and transcript: transcriptMetadata() stops at the first
    // matching line, so it meets this one before any look-alike in those texts.
    if (payload.transcriptMetadata) {
        if (const std::optional<QString> comment = transcriptMetadataComment(*payload.transcriptMetadata))
            lines.append(*comment);
    }
    if (payload.errorNote && !payload.errorNote->isEmpty())
        lines.append(QStringLiteral("- Note: ") + singleLine(*payload.errorNote));
    lines << QString() << QStringLiteral("## Summary");
    const QString summary = payload.summary.value_or(QString()).trimmed();
    lines.append(summary.isEmpty() ? QStringLiteral("(Summary unavailable.)")
                                   : SummaryMarkdownFormatter::normalizeForEmbedding(summary));
    lines << QString() << QStringLiteral("## Speaker Identification");
    if (payload.speakerTurns.isEmpty())
        lines.append(QStringLiteral("- (No speaker segments returned.)"));
    for (const SpeakerTurn& turn : payload.speakerTurns)
        lines.append(QStringLiteral("- ") + timePrefix(turn) + singleLine(turn.speaker) +
                     QStringLiteral(": ") + singleLine(turn.text));
    lines.append(QString());
    // The blank line above ends the speaker list, and the section brings its own closing one. With
    // no runs nothing is added, so a single blank line still precedes the transcript heading.
    lines.append(promptRunsSectionLines(payload.promptRuns));
    lines << QStringLiteral("## Transcript") << payload.transcript;
    return lines.join(QLatin1Char('\n'));
}

} // namespace corvel::MarkdownSink
