/*
 * Checks the built-in prompts, how a prompt is prepared for linking its answer to evidence, and
 * the stored form and equality of prompt runs. The prompt tests use both the list cached by
 * builtIns and fresh lists from makeBuiltIns, which takes the language directly.
 */
#include "notes/ReusablePrompt.h"
#include "notes/ReusablePromptRun.h"

#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

// The start time of 1.0 is what appears as t=1 in the prepared transcript below.
const QList<SpeakerTurn> kTimedTurns{{QStringLiteral("Ana"), QStringLiteral("Hello"), 1.0, 2.0}};

TEST(ReusablePrompt, BuiltInsAreSessionSummaryThenThreePoints) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    const QList<ReusablePrompt> prompts = ReusablePrompt::builtIns(defaults);
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts[0].id, QStringLiteral("session-summary"));
    EXPECT_EQ(prompts[0].evidencePolicy, NuvraEvidencePolicy::Cited);
    // size() counts UTF-16 units, so an edit that changes the length of the prompt text fails
    // here.
    EXPECT_EQ(prompts[0].prompt.size(), 378);
    EXPECT_EQ(prompts[1].id, QStringLiteral("three-point-summary"));
    EXPECT_EQ(prompts[1].evidencePolicy, NuvraEvidencePolicy::Plain);
    EXPECT_EQ(prompts[1].prompt.size(), 371);
    EXPECT_EQ(prompts[1].skillColor, AssistantSkillColor::Green);
    // Made once: a later language change does not rebuild the list.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_EQ(ReusablePrompt::builtIns(defaults), prompts);
    // makeBuiltIns follows its argument on each call, so both languages can be checked although
    // the list above is already fixed.
    EXPECT_EQ(ReusablePrompt::makeBuiltIns(AppLanguage::English)[0].title, QStringLiteral("Session Summary"));
    EXPECT_EQ(ReusablePrompt::makeBuiltIns(AppLanguage::Indonesian)[0].title,
              QStringLiteral("Ringkasan Sesi"));
}

TEST(ReusablePrompt, EvidencePreparationAppliesToCitedPromptsWithTimedTurns) {
    const QList<ReusablePrompt> prompts = ReusablePrompt::makeBuiltIns(AppLanguage::English);
    // Three ways to get nothing: a Plain prompt, a Cited prompt without turns, and a Cited prompt
    // whose one turn has no times to link to.
    EXPECT_EQ(prompts[1].preparedForEvidence(QStringLiteral("t"), kTimedTurns), std::nullopt);
    EXPECT_EQ(prompts[0].preparedForEvidence(QStringLiteral("t"), {}), std::nullopt);
    EXPECT_EQ(prompts[0].preparedForEvidence(QStringLiteral("t"), {{QStringLiteral("A"), QStringLiteral("x"),
                                                                    std::nullopt, std::nullopt}}),
              std::nullopt);

    const std::optional<ReusablePrompt::Prepared> prepared =
        prompts[0].preparedForEvidence(QStringLiteral("ignored"), kTimedTurns);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->prompt.prompt.size(), 1367);
    EXPECT_TRUE(prepared->prompt.prompt.startsWith(prompts[0].prompt + QStringLiteral("\n\nEvidence-link")));
    // The transcript is built from the turns; the text passed as the first argument does not
    // appear in it.
    EXPECT_EQ(prepared->transcript, QStringLiteral("[corvel-target t=1] Ana: Hello"));
    // Putting the old prompt text back must give the original again, which shows that preparation
    // changes no other compared field.
    ReusablePrompt rest = prepared->prompt;
    rest.prompt = prompts[0].prompt;
    EXPECT_EQ(rest, prompts[0]);
}

TEST(ReusablePromptRun, KindRawValuesAndEqualityOverEveryField) {
    EXPECT_EQ(nuvraRunKind(QStringLiteral("reusablePrompt")), NuvraRunKind::ReusablePrompt);
    // Raw values match exactly: neither snake case nor a capital first letter is accepted.
    EXPECT_EQ(nuvraRunKind(QStringLiteral("reusable_prompt")), std::nullopt);
    EXPECT_EQ(nuvraRunKind(QStringLiteral("Question")), std::nullopt);
    const ReusablePromptRun run{QUuid::createUuid(),
                                NuvraRunKind::Question,
                                QStringLiteral("Q"),
                                QStringLiteral("p"),
                                QStringLiteral("r"),
                                QDateTime::fromSecsSinceEpoch(10),
                                1,
                                2,
                                QDateTime::fromSecsSinceEpoch(5)};
    // Copied rather than built again because the id is random. The one difference is the last
    // field, 5 s against 6 s, so an equality that left it out would fail.
    ReusablePromptRun other = run;
    other.contextUpdatedAt = QDateTime::fromSecsSinceEpoch(6);
    EXPECT_NE(run, other);
}

} // namespace
} // namespace corvel
