/*
 * Checks when a running recording warns that the user's transcription allowance is about to run
 * out. RecordingQuotaWarningSession::make takes an entitlement and picks the window with less time
 * left, the remaining seconds and a list of thresholds, or gives no session if no warning can be
 * due. warning(duration) is then asked with the recorded seconds and answers when a threshold has
 * newly been passed. The session remembers what it has already announced, so the order of the
 * calls matters.
 */
#include "api/APIEntitlement.h"
#include "foundation/UserDefaults.h"
#include "recording/RecordingQuotaWarningSession.h"

#include <gtest/gtest.h>

#include <ostream>

using corvel::APIEntitlement;
using corvel::APIQuotaWindow;
using corvel::RecordingQuotaWarning;
using corvel::RecordingQuotaWarningSession;

namespace {

// A fixed moment, so the results do not depend on the day the tests run.
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
// Used for the sessions as well as for the expected warnings, which are compared as a whole,
// including this identifier.
const QUuid kSession = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));

// Limits and use are in seconds. The daily pair is absent unless given, which leaves the month as
// the only window.
APIEntitlement entitlement(qint64 monthlyLimit, qint64 monthlyUsed,
                           std::optional<qint64> dailyLimit = std::nullopt,
                           std::optional<qint64> dailyUsed = std::nullopt) {
    APIEntitlement value;
    value.limits.transcriptionSeconds = monthlyLimit;
    value.usage.transcriptionSeconds = monthlyUsed;
    value.limits.transcriptionSecondsPerDay = dailyLimit;
    value.usage.transcriptionSecondsToday = dailyUsed;
    // An hour after kNow, so the daily figures belong to a day that is still running when the
    // session is made.
    value.dayEnd = kNow.addSecs(3600);
    return value;
}

RecordingQuotaWarning warning(APIQuotaWindow window, qint64 remaining, qint64 threshold) {
    return {kSession, window, remaining, threshold};
}

// Checks at the given durations and what each gave.
using Checks = std::vector<std::pair<double, std::optional<RecordingQuotaWarning>>>;

// The entitlement goes in; the window, remaining seconds and thresholds are what make() has to
// derive from it. The checks are run in the listed order on one session.
struct SessionCase {
    const char* name;
    APIEntitlement entitlement;
    APIQuotaWindow window;
    qint64 remaining;
    QList<qint64> thresholds;
    Checks checks;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.name;
}

class QuotaWarningSession : public ::testing::TestWithParam<SessionCase> {};

} // namespace

TEST_P(QuotaWarningSession, WarnsOncePerThresholdPassed) {
    const SessionCase& c = GetParam();
    auto session = RecordingQuotaWarningSession::make(c.entitlement, kSession, kNow);
    // Has to be an ASSERT, as the lines below dereference the optional session.
    ASSERT_TRUE(session);
    EXPECT_EQ(session->window, c.window);
    EXPECT_EQ(session->initialRemainingSeconds, c.remaining);
    EXPECT_EQ(session->thresholds, c.thresholds);
    // The calls share one session, and each may use up thresholds. Sorting or splitting the checks
    // would change the expected answers.
    for (const auto& [duration, expected] : c.checks)
        EXPECT_EQ(session->warning(duration), expected) << "at " << duration << " s";
}

// When several thresholds are passed at once, a single warning names the lowest. With 36000 -
// 35400 = 600 s left, 3600 and 900 are both passed at the start and the warning says 900. Reaching
// a threshold exactly counts: 600 - 300 = 300. A negative duration counts as 0, so -4 still leaves
// 100 s. Once nothing is left there is no warning, and none is used up: in
// SpentBeforeTheLastThreshold the check at 700 is silent, yet the one at 650 still reports 50 s
// for threshold 60.
INSTANTIATE_TEST_SUITE_P(Examples, QuotaWarningSession,
                         ::testing::Values(SessionCase{"LongMonthlyPlan",
                                                       entitlement(36000, 35400),
                                                       APIQuotaWindow::month,
                                                       600,
                                                       {3600, 900, 300},
                                                       Checks{{0, warning(APIQuotaWindow::month, 600, 900)},
                                                              {200, std::nullopt},
                                                              {300, warning(APIQuotaWindow::month, 300, 300)},
                                                              {550, std::nullopt},
                                                              {700, std::nullopt}}},
                                           SessionCase{"TenMinuteDay",
                                                       entitlement(100000, 0, 600, 0),
                                                       APIQuotaWindow::day,
                                                       600,
                                                       {300, 60},
                                                       Checks{{0, std::nullopt},
                                                              {299.9, std::nullopt},
                                                              {300, warning(APIQuotaWindow::day, 300, 300)},
                                                              {540, warning(APIQuotaWindow::day, 60, 60)}}},
                                           SessionCase{"AlmostSpentDay",
                                                       entitlement(100000, 0, 1800, 1700),
                                                       APIQuotaWindow::day,
                                                       100,
                                                       {600, 300, 60},
                                                       Checks{{-4, warning(APIQuotaWindow::day, 100, 300)},
                                                              {39.9, std::nullopt},
                                                              {40, warning(APIQuotaWindow::day, 60, 60)}}},
                                           SessionCase{"SpentBeforeTheLastThreshold",
                                                       entitlement(2700, 2000),
                                                       APIQuotaWindow::month,
                                                       700,
                                                       {600, 300, 60},
                                                       Checks{{100, warning(APIQuotaWindow::month, 600, 600)},
                                                              {119.9, std::nullopt},
                                                              {700, std::nullopt},
                                                              {650, warning(APIQuotaWindow::month, 50, 60)}}},
                                           SessionCase{"MiddleTable",
                                                       entitlement(3600, 0),
                                                       APIQuotaWindow::month,
                                                       3600,
                                                       {1800, 600, 60},
                                                       Checks{}}),
                         [](const auto& param) { return std::string(param.param.name); });

// The limit, not the time left, chooses the thresholds. Up to 14400 s the long-plan list is not
// used; from 14401 s it is 3600, 900 and 300. A threshold must be strictly below the limit: 600
// loses its own 600 and keeps 300 and 60, and 61 keeps just 60.
TEST(RecordingQuotaWarningSession, KeepsOnlyThresholdsBelowTheLimit) {
    const std::pair<qint64, QList<qint64>> cases[] = {{600, {300, 60}},
                                                      {61, {60}},
                                                      {2700, {600, 300, 60}},
                                                      {14400, {1800, 600, 60}},
                                                      {14401, {3600, 900, 300}}};
    for (const auto& [limit, thresholds] : cases) {
        // Nothing is used yet, so the limit is the one value that changes between the rows.
        const auto session = RecordingQuotaWarningSession::make(entitlement(limit, 0), kSession, kNow);
        ASSERT_TRUE(session) << limit;
        EXPECT_EQ(session->thresholds, thresholds) << limit;
    }
    EXPECT_FALSE(RecordingQuotaWarningSession::make(entitlement(60, 0), kSession, kNow)) << "60 keeps none";
}

// Nothing left to count down means no session, and callers have to expect the empty result.
TEST(RecordingQuotaWarningSession, GivesNoSessionWhenNoWarningCanBeDue) {
    EXPECT_FALSE(RecordingQuotaWarningSession::make(entitlement(0, 0), kSession, kNow));
    // The month still has 36000 s, but the daily limit of 0 is the tighter window and decides.
    EXPECT_FALSE(RecordingQuotaWarningSession::make(entitlement(36000, 0, 0, 0), kSession, kNow))
        << "daily 0";
    EXPECT_FALSE(RecordingQuotaWarningSession::make(entitlement(3600, 4000), kSession, kNow)) << "overused";
    // The subtraction alone would give -5 - (-10) = 5 s left, so this case shows that a positive
    // remainder is not enough for a session.
    EXPECT_FALSE(RecordingQuotaWarningSession::make(entitlement(-5, -10), kSession, kNow))
        << "negative limit";
}

// Rounding up keeps the title from reading 0 min while time is left: 61 s gives 2 min, and a
// single second gives 1 min.
TEST(RecordingQuotaWarning, TitleRoundsUpToAMinuteAndDetailFollowsTheWindow) {
    corvel::UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_EQ(warning(APIQuotaWindow::day, 61, 60).title(defaults),
              QStringLiteral("2 min of today's allowance left"));
    EXPECT_EQ(warning(APIQuotaWindow::day, 60, 60).title(defaults),
              QStringLiteral("1 min of today's allowance left"));
    EXPECT_EQ(warning(APIQuotaWindow::month, 1, 60).title(defaults),
              QStringLiteral("1 min of this month's allowance left"));
    // The detail names the window but no amount, so it reads the same at each threshold.
    EXPECT_EQ(warning(APIQuotaWindow::month, 3600, 3600).detail(defaults),
              QStringLiteral("The recording stops when this month's allowance runs out."));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    // 4000 s is 66 min 40 s, rounded up to 67 min and shown as 1 h 7 min. The notice after a stop
    // rounds the same 4000 s down to 1 h 6 min.
    EXPECT_EQ(warning(APIQuotaWindow::day, 4000, 3600).title(defaults),
              QStringLiteral("Sisa jatah hari ini 1 j 7 mnt"));
    EXPECT_EQ(warning(APIQuotaWindow::day, 300, 300).detail(defaults),
              QStringLiteral("Perekaman berhenti saat jatah hari ini habis."));
}
