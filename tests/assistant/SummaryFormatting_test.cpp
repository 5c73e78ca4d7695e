/*
 * Pins the exact strings produced by the summary helpers: text normalised for embedding,
 * transcript lines tagged with the time they can be cited by, seconds written as text, and the
 * stored names of two enumerations. The tests share no state and can run in any order.
 */
#include "assistant/AssistantSkillColor.h"
#include "assistant/NuvraLatencyPolicy.h"
#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryMarkdownFormatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvel {
namespace {

// Title headings are dropped for as long as they lead the text: two in a row go, while the one
// after "Text" stays as "### Summary". Seven hashes make no heading, so that line keeps even its
// double space.
TEST(SummaryMarkdownFormatter, NormalizesSummaryForEmbedding) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"## Summary\n\nText", "Text"},
        {"# SUMMÁRY\n## summary\nText\n## Summary", "Text\n\n### Summary"},
        {"Intro\n# Title\nBody", "Intro\n\n### Title\nBody"},
        {"\n\n  \nA\n\n\n\nB\n\n", "A\n\nB"},
        {"#\tTitle", "#\tTitle"},
        {"#\tBig Title", "### Title"},
        {"#######  Seven", "#######  Seven"},
        {"  indented keeps  \n", "  indented keeps  "},
        {" \n\t", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SummaryMarkdownFormatter::normalizeForEmbedding(QString::fromUtf8(c.input)),
                  QString::fromUtf8(c.expected))
            << c.input;
}

TEST(SummaryEvidenceLink, MarksEachTurnWithItsEvidenceTime) {
    // The first turn has its name trimmed and its line break turned into a space. Budi's blank
    // text drops the turn. Citra has just an end of 30, so the target lands slightly before it, at
    // 29.999. Dewi has no time and is marked unavailable.
    const QList<SpeakerTurn> turns{
        {QStringLiteral(" Ana "), QStringLiteral("first\nline "), 12.5, 14.0},
        {QStringLiteral("Budi"), QStringLiteral("   "), 20.0, std::nullopt},
        {QStringLiteral("Citra"), QStringLiteral("late"), std::nullopt, 30.0},
        {QStringLiteral("Dewi"), QStringLiteral("none"), std::nullopt, std::nullopt},
        {QStringLiteral("Eko"), QStringLiteral("whole"), 42.0, std::nullopt},
    };
    EXPECT_EQ(SummaryEvidenceLink::timestampedTranscript(turns),
              QStringLiteral("[corvel-target t=12.5] Ana: first line\n"
                             "[corvel-target t=29.999] Citra: late\n"
                             "[corvel-target unavailable] Dewi: none\n"
                             "[corvel-target t=42] Eko: whole"));
    EXPECT_EQ(SummaryEvidenceLink::timestampedTranscript({}), std::nullopt);
    // A lone turn from -1 to 0 gives no transcript at all, whereas an untimed turn among timed
    // ones still gets its line.
    EXPECT_EQ(
        SummaryEvidenceLink::timestampedTranscript({{QStringLiteral("A"), QStringLiteral("x"), -1.0, 0.0}}),
        std::nullopt);
    EXPECT_EQ(SummaryEvidenceLink::formattedSeconds(12.05), QStringLiteral("12.05"));
    // Negative zero must lose its sign. Being finite is not enough to be formatted, as 1e300 is
    // refused just like infinity.
    EXPECT_EQ(SummaryEvidenceLink::formattedSeconds(-0.0), QStringLiteral("0"));
    EXPECT_EQ(SummaryEvidenceLink::formattedSeconds(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(SummaryEvidenceLink::formattedSeconds(1e300), std::nullopt);
}

TEST(AssistantEnumerations, AcceptExactlyTheirCaseNames) {
    // Adding or removing a colour must change this count too. Names match by exact case, so "Teal"
    // is refused.
    EXPECT_EQ(allAssistantSkillColors().size(), 7);
    EXPECT_EQ(assistantSkillColor(QStringLiteral("teal")), AssistantSkillColor::Teal);
    EXPECT_EQ(assistantSkillColor(QStringLiteral("Teal")), std::nullopt);
    EXPECT_EQ(rawValue(NuvraLatencyPolicy::AlwaysFast), QStringLiteral("alwaysFast"));
    EXPECT_EQ(nuvraLatencyPolicy(QStringLiteral("always_fast")), std::nullopt);
}

} // namespace
} // namespace corvel
