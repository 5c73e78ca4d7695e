/*
 * Pins down the small value types behind a request: budgets and profiles with their raw values,
 * timings, errors, prompt titles and stream events. User-visible texts depend on the "appLanguage"
 * entry of the UserDefaults passed in, and the tests switch it between "en" and "id" to see which
 * texts follow the language. Expected texts mostly come from the same lookup by key, so rewording
 * a translation does not break them. Equality is checked by case and payload, including NaN, which
 * equals nothing.
 */
#include "assistant/LLMSummarizerError.h"
#include "assistant/NuvraContextProfile.h"
#include "assistant/NuvraRequestKind.h"
#include "assistant/NuvraRequestTiming.h"
#include "assistant/NuvraResponseBudget.h"
#include "assistant/NuvraServiceError.h"
#include "assistant/NuvraStreamEvent.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvel;

namespace {

// Comparing this result with the key itself, as some tests do, notices a lookup that merely hands
// the key back.
QString text(const char* key, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
}

// SetUp runs before each test of the fixture, so a test may end in another language without
// affecting the next one.
class NuvraRequestModelTest : public ::testing::Test {
protected:
    void SetUp() override { defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }
    UserDefaults defaults;
};

} // namespace

TEST(NuvraResponseBudgetTest, IsMadeOnlyFromItsOwnValuesAndChosenByTheExactPromptID) {
    EXPECT_EQ(nuvraResponseBudget(768), NuvraResponseBudget::standard);
    EXPECT_EQ(nuvraResponseBudget(320), NuvraResponseBudget::brief);
    EXPECT_EQ(nuvraResponseBudget(1500), NuvraResponseBudget::extended);
    // 700 lies between 512 and 768 and is refused rather than rounded to a neighbour.
    EXPECT_EQ(nuvraResponseBudget(700), std::nullopt);
    EXPECT_EQ(nuvraResponseBudget(0), std::nullopt);
    EXPECT_EQ(rawValue(NuvraResponseBudget::concise), 512);

    // Matching is exact, including case: "Post-Action-Items" differs from a known ID only in its
    // capitals and gets the extended budget, as do skill IDs and the empty string.
    const struct {
        const char* id;
        NuvraResponseBudget budget;
    } cases[] = {{"live-ask-next", NuvraResponseBudget::brief},
                 {"live-catch-up", NuvraResponseBudget::concise},
                 {"three-point-summary", NuvraResponseBudget::concise},
                 {"post-action-items", NuvraResponseBudget::standard},
                 {"post-decisions-open-questions", NuvraResponseBudget::standard},
                 {"Post-Action-Items", NuvraResponseBudget::extended},
                 {"nuvra-skill-5A1C", NuvraResponseBudget::extended},
                 {"", NuvraResponseBudget::extended}};
    for (const auto& c : cases) {
        EXPECT_EQ(nuvraResponseBudgetForPrompt(QString::fromLatin1(c.id)), c.budget) << c.id;
    }
}

TEST(NuvraContextProfileTest, FixesTheTwoBudgetsAndReadsOnlyExactTexts) {
    EXPECT_EQ(nuvraContextProfile(QStringLiteral("quick")), NuvraContextProfile::quick);
    // Unknown text gives nullopt, not a default profile, so the caller has to decide what to fall
    // back to.
    EXPECT_EQ(nuvraContextProfile(QStringLiteral("Quick")), std::nullopt);
    EXPECT_EQ(rawValue(NuvraContextProfile::extended), QStringLiteral("extended"));
    // The first number is the whole character budget, the second the one for recent text, which is
    // smaller in each row.
    const struct {
        NuvraContextProfile profile;
        qsizetype budget;
        qsizetype recent;
    } cases[] = {{NuvraContextProfile::quick, 12000, 7000},
                 {NuvraContextProfile::standard, 18000, 9000},
                 {NuvraContextProfile::extended, 24000, 12000}};
    for (const auto& c : cases) {
        EXPECT_EQ(characterBudget(c.profile), c.budget);
        EXPECT_EQ(recentCharacterBudget(c.profile), c.recent);
    }
}

TEST(NuvraRequestTimingTest, TimingsDifferingOnlyWhenTheContextWasReadyAreNotEqual) {
    const QDateTime start(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    const NuvraRequestTiming timing{start, start.addMSecs(5), start.addMSecs(40)};
    NuvraRequestTiming later = timing;
    EXPECT_EQ(later, timing);
    // 41 ms matches none of the three times set above, so the two timings differ in this one field
    // and equality has to take it into account.
    later.contextReadyAt = start.addMSecs(41);
    EXPECT_NE(later, timing);
}

TEST_F(NuvraRequestModelTest, RateLimitTextsRoundTheDelayUpAndFallBackToThePlainText) {
    const QString plain = text("nuvra_rate_limited", defaults);
    const QString format = text("nuvra_rate_limited_retry_format", defaults);
    // Without this check the rows that expect the plain text could pass on an untranslated key.
    ASSERT_NE(plain, QStringLiteral("nuvra_rate_limited"));
    const auto withSeconds = [&](int seconds) {
        // replace() changes the string in place, so it works on a copy and the format stays usable
        // for the next row.
        return QString(format).replace(QStringLiteral("%d"), QString::number(seconds));
    };

    // Positive delays are rounded up, so the user is not told to retry too early: 2.01 gives 3 and
    // 59.5 gives 60, while 2.0 stays 2. An absent, zero, negative, NaN or infinite delay has no
    // usable number and gets the plain text. 1e19 is finite but larger than a signed 64-bit
    // integer can hold, and takes the same way out.
    const struct {
        std::optional<double> delay;
        QString expected;
    } cases[] = {{std::nullopt, plain},  {0.0, plain},
                 {-3.0, plain},          {std::nan(""), plain},
                 {0.2, withSeconds(1)},  {2.0, withSeconds(2)},
                 {2.01, withSeconds(3)}, {59.5, withSeconds(60)},
                 {1e19, plain},          {std::numeric_limits<double>::infinity(), plain}};
    for (const auto& c : cases) {
        EXPECT_EQ(NuvraServiceError::rateLimited(c.delay).errorDescription(defaults), c.expected)
            << (c.delay ? *c.delay : -1.0);
    }
}

TEST_F(NuvraRequestModelTest, EveryCaseHasItsDescriptionInTheCurrentLanguage) {
    EXPECT_EQ(NuvraServiceError::serverError(503).errorDescription(defaults),
              QString(text("nuvra_provider_error_format", defaults))
                  .replace(QStringLiteral("%d"), QStringLiteral("503")));
    // An empty provider message is passed on as it is, with no general text put in its place.
    EXPECT_EQ(NuvraServiceError::localProvider(QString()).errorDescription(defaults), QString());
    const struct {
        NuvraServiceError error;
        const char* key;
    } cases[] = {{NuvraServiceError::quotaExhausted(), "nuvra_quota_exhausted"},
                 {NuvraServiceError::authenticationFailed(), "nuvra_authentication_failed"},
                 {NuvraServiceError::invalidResponse(), "nuvra_invalid_response"},
                 {NuvraServiceError::invalidEndpoint(), "nuvra_invalid_endpoint"},
                 {NuvraServiceError::missingAPIKey(), "nuvra_missing_api_key"}};
    // One error object is asked in English, Indonesian and English again. The object must
    // therefore hold no finished text but look it up at each call.
    for (const auto& c : cases) {
        const QString english = c.error.errorDescription(defaults);
        EXPECT_EQ(english, text(c.key, defaults));
        EXPECT_NE(english, QString::fromLatin1(c.key));
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
        const QString indonesian = c.error.errorDescription(defaults);
        EXPECT_NE(indonesian, english) << c.key;
        EXPECT_NE(indonesian, QString::fromLatin1(c.key));
        // Also needed by the next row, whose first lookup expects English.
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        EXPECT_EQ(c.error.errorDescription(defaults), english) << "switching back to English";
    }
}

TEST_F(NuvraRequestModelTest, ALocalProviderMessageKeepsTheLanguageItWasMadeIn) {
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    const NuvraServiceError error =
        NuvraServiceError::localProvider(text("nuvra_live_transcript_not_ready", defaults));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    // Unlike the other cases, this one stores finished text: the Indonesian message stays although
    // the language is now English.
    EXPECT_NE(error.errorDescription(defaults), text("nuvra_live_transcript_not_ready", defaults));
    EXPECT_EQ(error.errorDescription(defaults), error.message());
}

TEST_F(NuvraRequestModelTest, PromptTitlesAndSummarizerErrors) {
    // A reusable prompt shows its own title, even an empty one, whereas a question takes a
    // localized title.
    EXPECT_EQ(NuvraRequestKind::reusablePrompt(QString(), QStringLiteral("Do it")).promptTitle(defaults),
              QString());
    EXPECT_EQ(NuvraRequestKind::reusablePrompt(QStringLiteral("Recap"), QStringLiteral("Do it"))
                  .promptTitle(defaults),
              QStringLiteral("Recap"));
    const QString english = NuvraRequestKind::question(QStringLiteral("Who?")).promptTitle(defaults);
    EXPECT_EQ(english, text("assistant_question_title", defaults));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_NE(NuvraRequestKind::question(QStringLiteral("Who?")).promptTitle(defaults), english);

    // The language is still Indonesian here. That does not matter, as both sides are looked up
    // with the same defaults.
    EXPECT_EQ(LLMSummarizerError::noActiveProvider().errorDescription(defaults),
              text("error_signed_out", defaults));
    EXPECT_EQ(LLMSummarizerError::invalidResponse().errorDescription(defaults),
              text("nuvra_invalid_response", defaults));
    EXPECT_EQ(LLMSummarizerError::localProvider(QStringLiteral("x")).errorDescription(defaults),
              QStringLiteral("x"));
    EXPECT_NE(LLMSummarizerError::invalidResponse(), LLMSummarizerError::noActiveProvider());
}

TEST(NuvraStreamEventTest, EqualityIsByCaseAndPayload) {
    EXPECT_EQ(NuvraStreamEvent::delta(QStringLiteral("a")), NuvraStreamEvent::delta(QStringLiteral("a")));
    // The payload is the same, so only the case can make these two differ.
    EXPECT_NE(NuvraStreamEvent::delta(QStringLiteral("a")), NuvraStreamEvent::completed(QStringLiteral("a")));
    EXPECT_NE(NuvraStreamEvent::queued(), NuvraStreamEvent::connecting());
    EXPECT_EQ(NuvraStreamEvent::retrying(2.5), NuvraStreamEvent::retrying(2.5));
    // Delays are compared as plain doubles, so an event holding NaN is not even equal to itself.
    // Code that waits for an event to equal its earlier value must allow for that.
    const NuvraStreamEvent notANumber = NuvraStreamEvent::retrying(std::nan(""));
    EXPECT_FALSE(notANumber == notANumber);
    EXPECT_EQ(NuvraRequestKind::question(QStringLiteral("a")),
              NuvraRequestKind::question(QStringLiteral("a")));
    // The texts match and the title is empty, yet a question and a reusable prompt remain
    // different kinds.
    EXPECT_NE(NuvraRequestKind::question(QStringLiteral("a")),
              NuvraRequestKind::reusablePrompt(QString(), QStringLiteral("a")));
    const NuvraServiceError nanDelay = NuvraServiceError::rateLimited(std::nan(""));
    EXPECT_FALSE(nanDelay == nanDelay);
    // Two absent delays are equal, in contrast to two NaN delays.
    EXPECT_EQ(NuvraServiceError::rateLimited(std::nullopt), NuvraServiceError::rateLimited(std::nullopt));
}
