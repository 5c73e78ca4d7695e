/*
 * Pins the note file format from both sides: payloads are rendered to Markdown and compared with
 * exact text, then rendered text is parsed again and compared with the payload it came from. One
 * richly filled payload feeds the golden test and is varied by others, so changing a value in it
 * means changing the golden text as well. Smaller tests cover clock text, code fences and the
 * metadata comment. Parsing takes its text as an argument, so no note file has to exist.
 */
#include "notes/MarkdownSink.h"
#include "notes/MeetingNotesStore.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

// The parse result is dereferenced unchecked, so pass only text that parseISO8601 accepts.
QDateTime at(const char* iso) {
    return *text::parseISO8601(QString::fromLatin1(iso));
}

// The creation time has whole seconds because the metadata reader refuses a fraction, and the
// round trip needs this value back unchanged. The server note id stays unset, which is why its key
// is absent from the golden comment.
TranscriptRevisionMetadata firstRevision() {
    TranscriptRevisionMetadata metadata;
    metadata.meetingID = QUuid(QStringLiteral("6f1c2b9e-0d4a-4c1e-9a7b-2f3e4d5c6b7a"));
    metadata.revision = 1;
    metadata.source = TranscriptSource::realtimeProvisional;
    metadata.createdAt = at("2025-03-04T09:20:00Z");
    metadata.providerType = QStringLiteral("corvel");
    metadata.model = QStringLiteral("managed");
    metadata.distinctSpeakerCount = 2;
    metadata.realtimeInterrupted = false;
    metadata.finalizationStatus = TranscriptFinalizationStatus::pending;
    return metadata;
}

// Each call makes a fresh random id, so two runs built from the same texts still differ unless
// their ids are aligned first. The trailing optionals start empty.
ReusablePromptRun run(const char* title, const char* prompt, const char* result) {
    return {QUuid::createUuid(),
            NuvraRunKind::Question,
            QString::fromUtf8(title),
            QString::fromUtf8(prompt),
            QString::fromUtf8(result),
            at("2025-03-04T09:30:00Z"),
            std::nullopt,
            std::nullopt,
            std::nullopt};
}

// Each value is picked to reach a branch of the renderer. The spaces and line breaks around the
// title and transcript, for instance, must be gone from the golden text.
TranscriptPayload fullPayload() {
    TranscriptPayload payload;
    payload.title = QStringLiteral("  Weekly sync\n");
    payload.transcript = QStringLiteral("\nHello there.\nGeneral Kenobi.\n");
    // The summary's own "## Summary" heading must not appear twice, and "# Next" comes out as "###
    // Next", below the level of the note's own sections, with a blank line put before it.
    payload.summary = QStringLiteral("## Summary\n\nThe team agreed.\n# Next\n- ship it");
    // The four turns cover the time prefix. 5.2 to 5.7 prints as a range though both ends read
    // 00:05; an end of 3600 before the start of 3725 is dropped, leaving 1:02:05; an end without a
    // start prints alone, 59.99 cut to 00:59; with neither, there are no brackets.
    payload.speakerTurns = {{QStringLiteral("Ana"), QStringLiteral("Hello there."), 5.2, 5.7},
                            {QStringLiteral("Budi"), QStringLiteral("General Kenobi."), 3725.0, 3600.0},
                            {QStringLiteral("Citra"), QStringLiteral("late"), std::nullopt, 59.99},
                            {QStringLiteral("Dewi"), QStringLiteral("untimed"), std::nullopt, std::nullopt}};
    payload.startedAt = at("2025-03-04T09:15:00Z");
    payload.duration = 12.34;
    payload.outputDeviceName = QStringLiteral("System Audio");
    payload.micDeviceName = QStringLiteral("Built-in Mic");
    payload.sourceAudioURL = QUrl::fromLocalFile(QStringLiteral("/rec/Weekly sync.wav"));
    payload.transcriptURL = QUrl::fromLocalFile(QStringLiteral("/rec/Weekly sync.md"));
    // The run of four backticks in the result forces a fence of five, so the text cannot close its
    // own block.
    ReusablePromptRun first = run("Decisions?", "What was decided?", "Ship ````it````.");
    first.submissionSequence = 7;
    first.contextVersion = -3;
    first.contextUpdatedAt = at("2025-03-04T09:29:00Z");
    // The empty prompt still gets its fenced block, around an empty line, while the blank result
    // is replaced by a placeholder. With no sequence or context values set, those lines are left
    // out.
    ReusablePromptRun second = run("Session Summary", "", "  ");
    second.kind = NuvraRunKind::ReusablePrompt;
    payload.promptRuns = {first, second};
    payload.errorNote = QStringLiteral("No audio");
    payload.transcriptMetadata = firstRevision();
    return payload;
}

TEST(MarkdownSink, RendersTheGoldenNoteFile) {
    // The whole text is compared, so blank lines, the alphabetical order of the JSON keys and the
    // upper-case meeting id without braces are all part of the format.
    const QString expected = QStringLiteral(
        "# Weekly sync\n"
        "- Date: 2025-03-04T09:15:00Z\n"
        "- Duration: 12.3 seconds\n"
        "- Output Device: System Audio\n"
        "- Mic: Built-in Mic\n"
        "- Source File: /rec/Weekly sync.wav\n"
        "<!-- corvel-transcript-metadata: "
        "{\"createdAt\":\"2025-03-04T09:20:00Z\",\"distinctSpeakerCount\":2,\"finalizationStatus\":"
        "\"pending\","
        "\"meetingID\":\"6F1C2B9E-0D4A-4C1E-9A7B-2F3E4D5C6B7A\",\"model\":\"managed\",\"providerType\":"
        "\"corvel\","
        "\"realtimeInterrupted\":false,\"revision\":1,\"source\":\"realtimeProvisional\"} -->\n"
        "- Note: No audio\n"
        "\n"
        "## Summary\n"
        "The team agreed.\n"
        "\n"
        "### Next\n"
        "- ship it\n"
        "\n"
        "## Speaker Identification\n"
        "- [00:05 - 00:05] Ana: Hello there.\n"
        "- [1:02:05] Budi: General Kenobi.\n"
        "- [00:59] Citra: late\n"
        "- Dewi: untimed\n"
        "\n"
        "## Ask Corvel Results\n"
        "### Decisions?\n"
        "- Created: 2025-03-04T09:30:00Z\n"
        "- Kind: question\n"
        "- Submission sequence: 7\n"
        "- Context version: -3\n"
        "- Context updated: 2025-03-04T09:29:00Z\n"
        "\n"
        "**Prompt**\n"
        "\n"
        "```text\n"
        "What was decided?\n"
        "```\n"
        "\n"
        "**Result**\n"
        "\n"
        "`````markdown\n"
        "Ship ````it````.\n"
        "`````\n"
        "\n"
        "### Session Summary\n"
        "- Created: 2025-03-04T09:30:00Z\n"
        "- Kind: reusablePrompt\n"
        "\n"
        "**Prompt**\n"
        "\n"
        "```text\n"
        "\n"
        "```\n"
        "\n"
        "**Result**\n"
        "\n"
        "```markdown\n"
        "(No result returned.)\n"
        "```\n"
        "\n"
        "## Transcript\n"
        "\n"
        "Hello there.\n"
        "General Kenobi.\n");
    EXPECT_EQ(MarkdownSink::renderMarkdown(fullPayload()), expected);
}

TEST(MarkdownSink, WritesFallbacksForMissingParts) {
    TranscriptPayload payload;
    payload.title = QStringLiteral("  \n ");
    payload.startedAt = at("2025-03-04T09:15:00Z");
    payload.sourceAudioURL = QUrl::fromLocalFile(QStringLiteral("/rec/a.wav"));
    payload.summary = QStringLiteral(" \n");
    // The optional is set but holds an empty string, and the Note line must still be left out.
    payload.errorNote = QString();
    EXPECT_EQ(MarkdownSink::renderMarkdown(payload),
              QStringLiteral("# Transcript \u2014 2025-03-04T09:15:00Z\n"
                             "- Date: 2025-03-04T09:15:00Z\n"
                             "- Duration: 0.0 seconds\n"
                             "- Output Device: \n"
                             "- Mic: \n"
                             "- Source File: /rec/a.wav\n"
                             "\n"
                             "## Summary\n"
                             "(Summary unavailable.)\n"
                             "\n"
                             "## Speaker Identification\n"
                             "- (No speaker segments returned.)\n"
                             "\n"
                             "## Transcript\n"));
    // A single space counts as a note, unlike the blank title and summary above, which fall back.
    // The two spaces expected after the colon are the separator and the note itself.
    payload.errorNote = QStringLiteral(" ");
    EXPECT_TRUE(MarkdownSink::renderMarkdown(payload).contains(QStringLiteral("\n- Note:  \n\n## Summary")));
}

// Line breaks in single-line fields would let a title or a turn write lines of their own, such as a
// "## Transcript" heading that cuts the note when it is read back.
TEST(MarkdownSink, KeepsSingleLineFieldsOnTheirLine) {
    TranscriptPayload payload = fullPayload();
    payload.title = QStringLiteral("Plan\n## Transcript\nhijack");
    // Each line-break character becomes one space, so "\r\n" leaves two.
    payload.errorNote = QStringLiteral("first\r\nsecond");
    // Kept as a line of its own, "- Eve: two" would read back as a second turn, which the size
    // check below would catch.
    payload.speakerTurns = {{QStringLiteral("Ana\nBudi"), QStringLiteral("one\n- Eve: two"), 1.0, 2.0}};
    payload.promptRuns = {run("Ask\n## Summary", "p", "r")};
    const QString text = MarkdownSink::renderMarkdown(payload);
    EXPECT_TRUE(text.startsWith(QStringLiteral("# Plan ## Transcript hijack\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n- Note: first  second\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n- [00:01 - 00:02] Ana Budi: one - Eve: two\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n### Ask ## Summary\n")));

    UserDefaults defaults;
    const MeetingNotesStore store(defaults, [] { return QStringLiteral("/nonexistent"); });
    const ParsedNoteDocument parsed = store.parseDocument(text, QStringLiteral("file"), QDateTime(), 0);
    EXPECT_EQ(parsed.rawTitle, QStringLiteral("Plan ## Transcript hijack"));
    ASSERT_EQ(parsed.speakerTurns.size(), 1);
    EXPECT_EQ(parsed.speakerTurns[0].text, QStringLiteral("one - Eve: two"));
    // The transcript comes back whole only if the "## Transcript" inside the title is not taken
    // for the section heading.
    EXPECT_EQ(parsed.transcript, fullPayload().transcript.trimmed());
    EXPECT_EQ(parsed.errorNote, QStringLiteral("first  second"));
}

TEST(MarkdownSink, ClockTextAndFences) {
    // Fractions are cut, not rounded: 65.9 gives 01:05. Negative and NaN input count as zero, and
    // hours appear from 3600 seconds on, without padding. 1e300 is clamped to the largest signed
    // 64-bit count, 9223372036854775807 seconds, which is 2562047788015215 hours, 30 minutes and 7
    // seconds.
    const std::pair<double, const char*> clocks[] = {
        {0, "00:00"},      {65.9, "01:05"},       {-4, "00:00"},           {3599.99, "59:59"},
        {3725, "1:02:05"}, {360000, "100:00:00"}, {std::nan(""), "00:00"}, {1e300, "2562047788015215:30:07"},
    };
    for (const auto& [seconds, expected] : clocks)
        EXPECT_EQ(MarkdownSink::formatTime(seconds), QString::fromLatin1(expected)) << seconds;
    // A fence is one backtick longer than the longest run in the text, but at least three: a run
    // of two gives three, a run of three gives four.
    EXPECT_EQ(MarkdownSink::fenceDelimiter(u"plain ``two``"), QStringLiteral("```"));
    EXPECT_EQ(MarkdownSink::fenceDelimiter(u"a ``` b"), QStringLiteral("````"));
}

TEST(MarkdownSink, ReadsOnlyTheFirstMetadataComment) {
    const QString good = *MarkdownSink::transcriptMetadataComment(firstRevision());
    EXPECT_EQ(
        MarkdownSink::transcriptMetadata(QString(QStringLiteral("# T\n   ") + good + QStringLiteral("  \n"))),
        firstRevision());
    // Dropping the last four characters removes the closing marker. The intact comment after it
    // must not be used instead, so a damaged first comment means no metadata.
    const QString broken = good.left(good.size() - 4);
    EXPECT_EQ(MarkdownSink::transcriptMetadata(QString(broken + QLatin1Char('\n') + good)), std::nullopt);
    // A fraction in the creation time voids the whole metadata; it is not rounded away.
    QString fractional = good;
    fractional.replace(QStringLiteral("09:20:00Z"), QStringLiteral("09:20:00.250Z"));
    EXPECT_EQ(MarkdownSink::transcriptMetadata(fractional), std::nullopt);
    EXPECT_EQ(MarkdownSink::transcriptMetadata(u"no comment"), std::nullopt);
    // The optional key is written once it has a value, and its slash stays unescaped.
    TranscriptRevisionMetadata later = firstRevision();
    later.serverNoteID = QStringLiteral("note/1");
    EXPECT_TRUE(MarkdownSink::transcriptMetadataComment(later)->contains(
        QStringLiteral("\"serverNoteID\":\"note/1\"")));
}

// What the writer writes, the reader reads back.
TEST(MarkdownSink, RenderThenParseRoundTrips) {
    UserDefaults defaults;
    const MeetingNotesStore store(defaults, [] { return QStringLiteral("/nonexistent"); });
    struct Case {
        const char* name;
        TranscriptPayload payload;
    };
    TranscriptPayload noRuns = fullPayload();
    noRuns.promptRuns.clear();
    noRuns.transcriptMetadata.reset();
    noRuns.errorNote.reset();
    // With no title, summary, turns or transcript, the file is mostly placeholders. The reader
    // must not turn the "no speaker segments" line into a turn.
    TranscriptPayload bare;
    bare.startedAt = at("2025-01-01T00:00:00Z");
    bare.sourceAudioURL = QUrl::fromLocalFile(QStringLiteral("/rec/x.wav"));
    const Case cases[] = {{"full", fullPayload()}, {"no runs", noRuns}, {"bare", bare}};
    for (const Case& c : cases) {
        const TranscriptPayload& p = c.payload;
        // The date passed here is a year or more away from each payload's start, so the parsedDate
        // check holds only if the Date line in the text wins over the argument.
        const ParsedNoteDocument parsed = store.parseDocument(
            MarkdownSink::renderMarkdown(p), QStringLiteral("x"), at("2026-01-01T00:00:00Z"), 10);
        EXPECT_EQ(parsed.parsedDate, p.startedAt) << c.name;
        // The file keeps one decimal, so 12.34 is expected back as 12.3.
        EXPECT_EQ(parsed.duration, QString::asprintf("%.1f", p.duration).toDouble()) << c.name;
        EXPECT_EQ(parsed.sourceAudioURL, p.sourceAudioURL) << c.name;
        EXPECT_EQ(parsed.errorNote, p.errorNote) << c.name;
        EXPECT_EQ(parsed.transcriptMetadata, p.transcriptMetadata) << c.name;
        // Surrounding whitespace is lost in the file, and a blank transcript reads back as no
        // value, not as an empty string.
        EXPECT_EQ(parsed.transcript, text::trimmedNonEmpty(QStringView(p.transcript))) << c.name;
        // The sizes must match before the loop indexes both lists; a mismatch ends the test,
        // including the cases still to run.
        ASSERT_EQ(parsed.promptRuns.size(), p.promptRuns.size()) << c.name;
        for (qsizetype i = 0; i < p.promptRuns.size(); ++i) {
            ReusablePromptRun expected = p.promptRuns[i];
            // The rendered text carries no run id, so the parsed one is copied over to let the
            // comparison cover the remaining fields.
            expected.id = parsed.promptRuns[i].id;
            expected.prompt = expected.prompt.trimmed();
            // A blank result does not survive the trip: its placeholder is read back as if it were
            // the result.
            expected.result = text::trimmedNonEmpty(QStringView(expected.result))
                                  .value_or(QStringLiteral("(No result returned.)"));
            EXPECT_EQ(parsed.promptRuns[i], expected) << c.name << " run " << i;
        }
        ASSERT_EQ(parsed.speakerTurns.size(), p.speakerTurns.size()) << c.name;
        for (qsizetype i = 0; i < p.speakerTurns.size(); ++i) {
            // Times are left out of the comparison because the file holds whole seconds and drops
            // an end that lies before its start.
            EXPECT_EQ(parsed.speakerTurns[i].speaker, p.speakerTurns[i].speaker);
            EXPECT_EQ(parsed.speakerTurns[i].text, p.speakerTurns[i].text);
        }
    }
}

} // namespace
} // namespace corvel
