/*
 * Checks how note text in Markdown becomes a parsed document: named sections, title, facts,
 * speaker turns, prompt runs, display title and preview. Text goes through the store's
 * parseDocument or, for sections and line ranges, straight to its Markdown helper. The store's
 * folder does not exist, so parsing has to work from the text alone. Code fences matter in several
 * tests, because a heading inside a fence is content and must not split a section or a run.
 */
#include "notes/MeetingNoteMarkdown.h"
#include "notes/MeetingNotesStore.h"

#include "assistant/MarkdownLines.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace corvel {

// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// which searches SpeakerTurn's own namespace.
inline void PrintTo(const SpeakerTurn& turn, std::ostream* os) {
    *os << turn.speaker.toStdString() << ": " << turn.text.toStdString() << " ["
        << (turn.startTime ? std::to_string(*turn.startTime) : "-") << ", "
        << (turn.endTime ? std::to_string(*turn.endTime) : "-") << "]";
}

namespace {

class MeetingNoteMarkdownTest : public ::testing::Test {
protected:
    // Each parse gets the same fallback title and date, so a test can tell a value read from the
    // text from one filled in.
    ParsedNoteDocument parse(const char* text) const {
        return store.parseDocument(QString::fromUtf8(text), QStringLiteral("fallback"),
                                   QDateTime::fromSecsSinceEpoch(1'700'000'000), 1);
    }
    QHash<QString, QString> sections(const char* text) const {
        return store.markdown().parseSections(markdown::splitLines(QString::fromUtf8(text)));
    }

    UserDefaults defaults;
    MeetingNotesStore store{defaults, [] { return QStringLiteral("/nonexistent"); }};
};

TEST_F(MeetingNoteMarkdownTest, FindsSectionsByTheirHeadings) {
    struct Case {
        const char* text;
        const char* name;
        std::optional<QString> body;
    };
    // Headings match without regard to case, indentation or spaces around the name, but need
    // exactly two hashes and a space. An inner double space or a colon makes the name unknown, and
    // an unknown heading such as Notes stays in the body above it. Of two sections with one name
    // the last wins.
    const Case cases[] = {
        {"## SUMMARY\nA", "summary", QStringLiteral("A")},
        {"##    Summary   \nA", "summary", QStringLiteral("A")},
        {"   ## Summary\nA", "summary", QStringLiteral("A")},
        {"##Summary\nA", "summary", std::nullopt},
        {"# Summary\nA", "summary", std::nullopt},
        {"## Summary\nA\n## Summary\nB", "summary", QStringLiteral("B")},
        {"## Speaker  Identification\nx", "speaker identification", std::nullopt},
        {"## Summary:\nx", "summary", std::nullopt},
        {"## Summary\nA\n## Notes\nB", "summary", QStringLiteral("A\n## Notes\nB")},
        {"## Ask Corvel Results\n```text\n## Transcript\n```\nafter", "ask corvel results",
         QStringLiteral("```text\n## Transcript\n```\nafter")},
        {"## Transcript\nline\n## Summary\ncut", "transcript", QStringLiteral("line")},
    };
    for (const Case& c : cases) {
        const QHash<QString, QString> found = sections(c.text);
        const auto body = found.constFind(QString::fromLatin1(c.name));
        EXPECT_EQ(body == found.constEnd() ? std::nullopt : std::optional<QString>(*body), c.body) << c.text;
    }
}

TEST_F(MeetingNoteMarkdownTest, ReadsTitlesFactsAndTurns) {
    // Facts are read above the first section, so the Duration of 99 under the speaker heading
    // becomes a turn and 12.5 stays.
    const ParsedNoteDocument doc =
        parse("  # Indented\n# \n# Later\n"
              "- Duration: 12.5 seconds\n- Date: 2025-03-04T09:15:00Z\n- Note:   \n"
              "## Speaker Identification\n"
              "- [00:05 - 00:10] Speaker 1: Hello: again\n"
              "- [1:02:03 - 1:05:00] B: x\n"
              "- [00:05] C: y\n"
              "- [soon] D: z\n"
              "- no colon here\n"
              "- : empty speaker\n"
              "- (No speaker segments returned.)\n"
              "- [1:2:3:4] E: w\n"
              "- [999999999999999999:0] F: overflow\n"
              "- Duration: 99\n");
    // The indented heading and the blank one give no title, and the later one is not used in their
    // place.
    EXPECT_EQ(doc.rawTitle, QStringLiteral("fallback"));
    EXPECT_EQ(doc.duration, 12.5);
    EXPECT_EQ(doc.errorNote, std::nullopt);
    // Speaker and text part at the first colon after the bracket. 1:02:03 is 3600 + 120 + 3 =
    // 3723. A time that cannot be read is dropped while its turn stays; a line with no colon or no
    // speaker gives no turn.
    const QList<SpeakerTurn> expected{
        {QStringLiteral("Speaker 1"), QStringLiteral("Hello: again"), 5.0, 10.0},
        {QStringLiteral("B"), QStringLiteral("x"), 3723.0, 3900.0},
        {QStringLiteral("C"), QStringLiteral("y"), 5.0, std::nullopt},
        {QStringLiteral("D"), QStringLiteral("z"), std::nullopt, std::nullopt},
        {QStringLiteral("E"), QStringLiteral("w"), std::nullopt, std::nullopt},
        {QStringLiteral("F"), QStringLiteral("overflow"), std::nullopt, std::nullopt},
        {QStringLiteral("Duration"), QStringLiteral("99"), std::nullopt, std::nullopt},
    };
    EXPECT_EQ(doc.speakerTurns, expected);
    EXPECT_EQ(parse("- Duration: about 5\n").duration, std::nullopt);
    EXPECT_EQ(parse("## Summary\nx\n- Duration: 5\n").duration, std::nullopt);
}

TEST_F(MeetingNoteMarkdownTest, SplitsAssistantRunsOutsideFences) {
    // First, Second and Third open runs because a metadata line follows each heading, blank lines
    // aside. "Stays inside" has plain text below it and remains part of the first result, and
    // Dropped has no result, so three runs are left.
    const ParsedNoteDocument doc =
        parse("## Ask Corvel Results\n"
              "### First\n"
              "- Created: 2025-03-04T09:30:00Z\n"
              "- Kind: Question\n"
              "- Context version: +4\n"
              "- Submission sequence: -1\n"
              "\n**Prompt**\n\n```text\n### Not a run\n- kind: question\n```\n"
              "\n**Result**\n\n```markdown\nAnswer one\n```\n\n"
              "### Stays inside\nplain text\n"
              "### Second\n\n- kind: question\n"
              "**Result**\n```markdown\nTwo\n```\ntrailing\n"
              "### Third\n- Created: 2025-03-04T09:31:00.5Z\n"
              "**Prompt**\n```text\n**Result**\n```\n**Result**\n```markdown\nR\n```\n"
              "### Dropped\n- Kind: question\nno result\n");
    ASSERT_EQ(doc.promptRuns.size(), 3);
    const ReusablePromptRun& first = doc.promptRuns[0];
    EXPECT_EQ(first.promptTitle, QStringLiteral("First"));
    EXPECT_EQ(first.kind, NuvraRunKind::ReusablePrompt); // "Question" is not "question"
    EXPECT_EQ(first.contextVersion, 4);
    EXPECT_EQ(first.submissionSequence, std::nullopt);
    EXPECT_EQ(first.prompt, QStringLiteral("### Not a run\n- kind: question"));
    EXPECT_EQ(first.result, QStringLiteral("```markdown\nAnswer one\n```\n\n### Stays inside\nplain text"));
    const ReusablePromptRun& second = doc.promptRuns[1];
    EXPECT_EQ(second.kind, NuvraRunKind::Question);
    // Second has no Created line and Third has a fractional second; both fall back to the first
    // day of year 1 in UTC.
    EXPECT_EQ(second.createdAt, QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(second.result, QStringLiteral("```markdown\nTwo\n```\ntrailing"));
    const ReusablePromptRun& third = doc.promptRuns[2];
    EXPECT_EQ(third.createdAt, QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // The result starts after the first Result line, even one inside the prompt's fence, so that
    // fence's end is part of it.
    EXPECT_EQ(third.result, QStringLiteral("```\n**Result**\n```markdown\nR\n```"));
    // Ids are made at parse time and not taken from the text, so two parses of one text differ.
    EXPECT_NE(parse("## Ask Corvel Results\n### A\n- Kind: question\n**Result**\n```markdown\nx\n```")
                  .promptRuns[0]
                  .id,
              parse("## Ask Corvel Results\n### A\n- Kind: question\n**Result**\n```markdown\nx\n```")
                  .promptRuns[0]
                  .id);
    // The first section is empty but present, and the run under the second heading is not used
    // instead.
    EXPECT_TRUE(parse("## Ask Corvel Results\n\n## AI Prompt Runs\n### A\n- Kind: question\n**Result**\nx\n")
                    .promptRuns.isEmpty());
}

TEST_F(MeetingNoteMarkdownTest, DisplayTitlesAndPreviews) {
    struct Case {
        const char* text;
        const char* title;
    };
    // The Transcript title and the one equal to the fallback give way to the summary's first
    // sentence, without its list marker and short label. Four words before a colon are too many
    // for a label, and the last case is cut at 60 characters.
    const Case cases[] = {
        {"# Real title\n## Summary\nDecision: ship it. Then more.", "Real title"},
        {"# Transcript — 2025\n## Summary\nDecision: ship it. Then more.", "ship it"},
        {"# fallback\n## Summary\n- Decision: ship it! Later", "ship it"},
        {"## Summary\nFour words are here: no cut", "Four words are here: no cut"},
        {"## Summary\n"
         "123456789012345678901234567890123456789012345678901234567890extra",
         "123456789012345678901234567890123456789012345678901234567890"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.text).displayTitle, QString::fromUtf8(c.title)) << c.text;

    // The store already exists here, so the language is looked up at parse time. Just the prefix
    // is compared, as the time after it depends on the local zone.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_TRUE(
        parse("## Summary\n(Summary unavailable.)").displayTitle.startsWith(QStringLiteral("Rapat pukul ")));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_TRUE(
        parse("## Summary\n(Summary unavailable.)").displayTitle.startsWith(QStringLiteral("Meeting at ")));

    const QString longLine =
        QString(100, QLatin1Char('a')) + QStringLiteral("\n\t") + QString(100, QLatin1Char('b'));
    const ParsedNoteDocument doc = parse(("## Transcript\n" + longLine.toStdString()).c_str());
    // The line feed and tab become one space, and the cut falls at 140 characters: 100 + 1 + 39.
    EXPECT_EQ(doc.preview, QString(100, QLatin1Char('a')) + QLatin1Char(' ') + QString(39, QLatin1Char('b')));
    EXPECT_EQ(parse("## Speaker Identification\n- A: turn text\n## Transcript\nother").preview,
              QStringLiteral("turn text"));
}

TEST_F(MeetingNoteMarkdownTest, EditHelpersTrackFences) {
    const QStringList lines = markdown::splitLines(
        u"# T\n## Ask Corvel Results\n### R\n```text\n## Transcript\n```\n## Odd\n## Transcript\nbody");
    const MeetingNoteMarkdown& md = store.markdown();
    EXPECT_EQ(md.sectionRange(QStringLiteral("ask corvel results"), lines),
              MeetingNoteMarkdown::LineRange(1, 7));
    EXPECT_EQ(md.sectionRange(QStringLiteral("transcript"), lines), MeetingNoteMarkdown::LineRange(7, 9));
    EXPECT_EQ(md.sectionRange(QStringLiteral("summary"), lines), std::nullopt);
    EXPECT_EQ(md.preferredPromptRunsInsertionIndex(lines), 7);
    // With no section to go by, the runs go after the last line.
    EXPECT_EQ(md.preferredPromptRunsInsertionIndex({QStringLiteral("a")}), 1);
}

} // namespace
} // namespace corvel
