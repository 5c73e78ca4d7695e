/*
 * Checks the arithmetic that turns plan limits and usage into remaining time, a binding window, a
 * lock and display texts. The helpers build an entitlement from a few numbers and a fixed current
 * time, which the tests pass in explicitly so that results do not depend on the clock. The large
 * table follows one value through the related methods, because they must agree with each other.
 * Smaller tests then cover the moment a day ends, extreme numbers, plan names and wording in two
 * languages.
 */
#include "api/APIEntitlement.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvel;

namespace {

const QDateTime kNow(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// Expected texts come from the formatter itself, so callers check which number of seconds was
// formatted and not how it is worded. The wording is pinned separately, in the last test.
QString duration(qint64 seconds) {
    const corvel::UserDefaults english;
    return corvel::APIEntitlement::formattedDuration(seconds, english);
}

// The month end is fixed at 20 days after `kNow`, so the monthly period is still running in every
// entitlement made here. The end of the day is left to the caller, since whether the daily limit
// applies depends on it.
APIEntitlement entitlement(qint64 monthlyLimit, qint64 monthlyUsed, std::optional<qint64> dailyLimit,
                           std::optional<qint64> today, std::optional<QDateTime> dayEnd) {
    APIEntitlement value;
    value.plan = QStringLiteral("pro");
    value.limits.transcriptionSeconds = monthlyLimit;
    value.limits.transcriptionSecondsPerDay = dailyLimit;
    value.usage.transcriptionSeconds = monthlyUsed;
    value.usage.transcriptionSecondsToday = today;
    value.periodEnd = kNow.addDays(20);
    value.dayEnd = dayEnd;
    return value;
}

} // namespace

TEST(APIEntitlementTest, AllowanceArithmeticTable) {
    const QDateTime future = kNow.addSecs(3600);
    // One second in the past is enough to make a daily limit lapse.
    const QDateTime past = kNow.addSecs(-1);
    struct Case {
        const char* name;
        APIEntitlement value;
        // Empty when no daily limit applies, either because none is set or because its day has
        // ended. A daily limit without a day end still applies.
        std::optional<qint64> daily;
        // Usage is capped at the limit: 2000 used of 1800 reads as 1800. A negative limit reads as
        // zero, which leaves 0 used and 0 remaining.
        std::optional<qint64> usedDaily;
        // The window with less time left binds, and a tie goes to the month: 1000 seconds left in
        // both gives `month`, as does 0 in both.
        APIQuotaWindow window;
        // The remainder of the binding window, held at zero on overuse: 1000 allowed and 1050 used
        // gives 0, not -50.
        qint64 effective;
        qint64 formattedSeconds; // what `formattedRemaining` formats
        // The lock starts below ten seconds, so 10 left gives no key and 9 does. The binding
        // window picks the month or today variant, and a day without a known end gets the key that
        // lacks `_until`.
        std::optional<QString> lockKey;
    } const cases[] = {
        {"daily binds", entitlement(36000, 1000, 1800, 1700, future), 100, 1700, APIQuotaWindow::day, 100,
         120, std::nullopt},
        {"daily nearly used", entitlement(36000, 1000, 1800, 1795, future), 5, 1795, APIQuotaWindow::day, 5,
         60, QStringLiteral("recording_quota_locked_today_until")},
        {"day window ended", entitlement(36000, 1000, 1800, 1795, past), std::nullopt, std::nullopt,
         APIQuotaWindow::month, 35000, 35040, std::nullopt},
        {"daily limit without a day end", entitlement(36000, 1000, 1800, 1800, std::nullopt), 0, 1800,
         APIQuotaWindow::day, 0, 0, QStringLiteral("recording_quota_locked_today")},
        {"both used up", entitlement(1000, 1000, 1800, 1800, future), 0, 1800, APIQuotaWindow::month, 0, 0,
         QStringLiteral("recording_quota_locked_month_until")},
        {"monthly overuse", entitlement(1000, 1050, std::nullopt, std::nullopt, std::nullopt), std::nullopt,
         std::nullopt, APIQuotaWindow::month, 0, 0, QStringLiteral("recording_quota_locked_month_until")},
        {"daily overuse", entitlement(36000, 0, 1800, 2000, future), 0, 1800, APIQuotaWindow::day, 0, 0,
         QStringLiteral("recording_quota_locked_today_until")},
        {"negative daily limit", entitlement(36000, 0, -5, std::nullopt, future), 0, 0, APIQuotaWindow::day,
         0, 0, QStringLiteral("recording_quota_locked_today_until")},
        {"today absent counts as zero", entitlement(36000, 0, 1800, std::nullopt, future), 1800, 0,
         APIQuotaWindow::day, 1800, 1800, std::nullopt},
        {"ten seconds left locks nothing", entitlement(1010, 1000, std::nullopt, std::nullopt, std::nullopt),
         std::nullopt, std::nullopt, APIQuotaWindow::month, 10, 60, std::nullopt},
        {"nine seconds left locks", entitlement(1009, 1000, std::nullopt, std::nullopt, std::nullopt),
         std::nullopt, std::nullopt, APIQuotaWindow::month, 9, 60,
         QStringLiteral("recording_quota_locked_month_until")},
        {"equal remainders bind the month", entitlement(2000, 1000, 1000, 0, future), 1000, 0,
         APIQuotaWindow::month, 1000, 1020, std::nullopt},
    };
    const UserDefaults defaults;
    for (const Case& testCase : cases) {
        const APIEntitlement& value = testCase.value;
        EXPECT_EQ(value.remainingDailySeconds(kNow), testCase.daily) << testCase.name;
        EXPECT_EQ(value.usedDailySeconds(kNow), testCase.usedDaily) << testCase.name;
        EXPECT_EQ(value.bindingWindow(kNow), testCase.window) << testCase.name;
        EXPECT_EQ(value.effectiveRemainingSeconds(kNow), testCase.effective) << testCase.name;
        EXPECT_EQ(value.formattedRemaining(defaults, kNow), duration(testCase.formattedSeconds))
            << testCase.name;
        EXPECT_EQ(value.quotaLockKey(kNow), testCase.lockKey) << testCase.name;
        // A key without a message, or the reverse, would leave the lock half explained, so their
        // presence must match.
        EXPECT_EQ(value.quotaLockMessage(defaults, kNow).has_value(), testCase.lockKey.has_value())
            << testCase.name;
    }
}

TEST(APIEntitlementTest, DailyTextsFollowTheCurrentDailyLimit) {
    const UserDefaults defaults;
    const APIEntitlement value = entitlement(36000, 1000, 1800, 1700, kNow.addSecs(60));
    // 36000 - 1000 leaves plenty for the month, but 1800 - 1700 leaves 100 seconds today, shown
    // rounded up as 120.
    EXPECT_EQ(value.formattedDailyRemaining(defaults, kNow), duration(120));
    EXPECT_EQ(value.formattedDailyLimit(defaults, kNow), duration(1800));
    // The limit lapses at the exact instant of the day end, not one second later, and both daily
    // texts vanish together.
    EXPECT_EQ(value.formattedDailyRemaining(defaults, kNow.addSecs(60)), std::nullopt);
    EXPECT_EQ(value.formattedDailyLimit(defaults, kNow.addSecs(60)), std::nullopt);
    const APIEntitlement negative = entitlement(36000, 0, -5, std::nullopt, std::nullopt);
    EXPECT_EQ(negative.formattedDailyLimit(defaults, kNow), duration(0));
    EXPECT_EQ(negative.formattedDailyRemaining(defaults, kNow), duration(0));
}

TEST(APIEntitlementTest, RoundingAndDurationsSaturate) {
    // Rounding goes up to a full minute, so 61 gives 120, and negative input gives 0. The largest
    // value cannot be rounded up without overflowing, so it settles on the highest multiple of 60
    // that still fits.
    struct Case {
        qint64 seconds;
        qint64 rounded;
    } const rounding[] = {
        {-5, 0},      {0, 0},
        {1, 60},      {60, 60},
        {61, 120},    {3541, 3600},
        {3600, 3600}, {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() / 60 * 60}};
    for (const Case& testCase : rounding) {
        EXPECT_EQ(APIEntitlement::roundedUpToMinute(testCase.seconds), testCase.rounded) << testCase.seconds;
    }
    // Subtracting the smallest number from the largest overflows a signed 64-bit integer, which is
    // undefined behaviour in C++. The monthly remainder therefore has to stop at the maximum, and
    // the daily one at 0, which makes the day bind.
    const APIEntitlement extreme =
        entitlement(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                    std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), std::nullopt);
    EXPECT_EQ(extreme.monthlyRemainingSeconds(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(extreme.remainingDailySeconds(kNow), 0);
    EXPECT_EQ(extreme.bindingWindow(kNow), APIQuotaWindow::day);
}

TEST(APIEntitlementTest, PlanNames) {
    // Underscores turn into spaces and the rest of each word is lowered, so `TEAM` becomes `Team`.
    EXPECT_EQ(APIEntitlement::capitalisedPlanKey(QStringLiteral("pro_plus")), QStringLiteral("Pro Plus"));
    EXPECT_EQ(APIEntitlement::capitalisedPlanKey(QStringLiteral("TEAM")), QStringLiteral("Team"));
    EXPECT_EQ(APIEntitlement::capitalisedPlanKey(QStringLiteral("team_annual")),
              QStringLiteral("Team Annual"));
    APIEntitlement lite = entitlement(1, 0, std::nullopt, std::nullopt, std::nullopt);
    lite.plan = QStringLiteral("Lite");
    UserDefaults defaults;
    // Indonesian is chosen so that a translated name differs visibly from the plan key: `free`
    // reads `Gratis`, while `Lite` reads the same.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(lite.displayPlanName(defaults), QStringLiteral("Lite"));
    lite.plan = QStringLiteral("free");
    EXPECT_EQ(lite.displayPlanName(defaults), QStringLiteral("Gratis"));
}

TEST(APIEntitlementTest, DurationTextsFollowTheAppLanguage) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    // The formatter itself rounds down: 59 seconds is `0 min` and 3599 is `59 min`. Rounding up
    // has to happen beforehand, as the allowance table shows for remaining time. From one hour on,
    // the minutes are shown even when they are zero.
    struct Case {
        qint64 seconds;
        const char* english;
        const char* indonesian;
    } const cases[] = {{-5, "0 min", "0 mnt"},
                       {59, "0 min", "0 mnt"},
                       {3599, "59 min", "59 mnt"},
                       {3600, "1 h 0 min", "1 j 0 mnt"},
                       {5400, "1 h 30 min", "1 j 30 mnt"}};
    for (const Case& testCase : cases) {
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        EXPECT_EQ(APIEntitlement::formattedDuration(testCase.seconds, defaults),
                  QString::fromUtf8(testCase.english));
        // Switching the language on the same object between two calls shows that the text is
        // looked up anew on each call.
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
        EXPECT_EQ(APIEntitlement::formattedDuration(testCase.seconds, defaults),
                  QString::fromUtf8(testCase.indonesian));
    }
}
