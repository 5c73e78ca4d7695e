/*
 * Checks the account line at the foot of the sidebar: the short status, the longer hint and the
 * exhausted flag that are derived from an entitlement. Builders turn "seconds left" into limits
 * and usage, and footer() evaluates the result against a fixed time, locale and time zone, so each
 * expected string is exact. One table walks the monthly and daily allowances through their
 * boundaries in English. A second test puts one of the same entitlements through Indonesian to
 * show that the words change but the figures do not.
 */
#include "ui/sidebar/SidebarAccountStatus.h"

#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

// The day ends on the same date as the fixed now, and its status line names just a time, 6:00 PM.
// The period ends on a later date, and its line spells that date out.
const QDateTime kFooterNow(QDate(2026, 1, 20), QTime(9, 30), Qt::UTC);
const QDateTime kPeriodEnd(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC);
const QDateTime kDayEnd(QDate(2026, 1, 20), QTime(18, 0), Qt::UTC);

// Takes what is left, not what was used: monthLeft(1000) stores a usage of 35,000 s against the
// 36,000 s limit. A negative value gives a usage above the limit, so -120 stores 36,120 s.
APIEntitlement monthLeft(qint64 left) {
    APIEntitlement entitlement;
    entitlement.plan = QStringLiteral("free");
    entitlement.limits.transcriptionSeconds = 36000;
    entitlement.usage.transcriptionSeconds = 36000 - left;
    entitlement.periodEnd = kPeriodEnd;
    return entitlement;
}

// Adds a daily limit of 3,600 s on top of the monthly one, so dayLeft(300, 5000) has used 3,300 s
// today. Passing std::nullopt as dayEnd keeps the daily limit but leaves its reset time unknown.
APIEntitlement dayLeft(qint64 day, qint64 month, std::optional<QDateTime> dayEnd = kDayEnd) {
    APIEntitlement entitlement = monthLeft(month);
    entitlement.limits.transcriptionSecondsPerDay = 3600;
    entitlement.usage.transcriptionSecondsToday = 3600 - day;
    entitlement.dayEnd = dayEnd;
    return entitlement;
}

class FooterDefaults : public UserDefaults {
public:
    explicit FooterDefaults(const char* language) {
        setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
    }
};

SidebarAccountStatus footer(const std::optional<APIEntitlement>& entitlement, const UserDefaults& defaults) {
    return SidebarAccountStatus::of(
        entitlement, {defaults, kFooterNow, QLocale(QStringLiteral("en_US")), QTimeZone::utc()});
}

TEST(SidebarAccountStatusTest, StatusLineExhaustionAndHintFollowTheAllowance) {
    const FooterDefaults english("en");
    const QString open = QStringLiteral(". Opens your account settings");
    struct Case {
        const char* name;
        std::optional<APIEntitlement> entitlement;
        SidebarAccountStatus expected;
    };
    // The flag and the rounded minutes follow different rules. With 10 s left the month still
    // counts as open, with 9 s it is exhausted, yet the hint rounds both up to 1 min.
    const Case cases[] = {
        {"not loaded yet",
         std::nullopt,
         {QStringLiteral("Signed in"), QStringLiteral("Opens your account settings"), false}},
        // 1,000 s is rounded up to 1,020 s: 17 whole minutes.
        {"M 1000",
         monthLeft(1000),
         {QStringLiteral("17 min left this month"), QStringLiteral("17 min left this month") + open, false}},
        {"M 10 still counts",
         monthLeft(10),
         {QStringLiteral("1 min left this month"), QStringLiteral("1 min left this month") + open, false}},
        {"M 9 is used up",
         monthLeft(9),
         {QStringLiteral("Limit reached · resets Feb 1, 2026, 12:00 AM"),
          QStringLiteral("1 min left this month") + open, true}},
        // A use above the allowance is nothing left, and the hint names no negative time.
        {"M -120",
         monthLeft(-120),
         {QStringLiteral("Limit reached · resets Feb 1, 2026, 12:00 AM"),
          QStringLiteral("0 min left this month") + open, true}},
        // The line names the month's time while a daily limit applies; the hint names both.
        {"5000 month, 300 today",
         dayLeft(300, 5000),
         {QStringLiteral("1 h 24 min left this month"),
          QStringLiteral("5 min left today, 1 h 24 min this month") + open, false}},
        {"4 s today",
         dayLeft(4, 5000),
         {QStringLiteral("Daily limit reached · resets 6:00 PM"),
          QStringLiteral("1 min left today, 1 h 24 min this month") + open, true}},
        {"day used up, no end given",
         dayLeft(0, 5000, std::nullopt),
         {QStringLiteral("You have used all recording time of your plan for today."),
          QStringLiteral("0 min left today, 1 h 24 min this month") + open, true}},
        // A day window that has ended no longer limits: the month binds again.
        {"day window over",
         dayLeft(0, 5000, kFooterNow.addSecs(-1)),
         {QStringLiteral("1 h 24 min left this month"), QStringLiteral("1 h 24 min left this month") + open,
          false}},
        // Both used up: the month binds (the day has no less than the month).
        {"both used up",
         dayLeft(0, 0),
         {QStringLiteral("Limit reached · resets Feb 1, 2026, 12:00 AM"),
          QStringLiteral("0 min left today, 0 min this month") + open, true}},
    };
    // The fields are compared one by one, so a failure shows which of the three differs, and the
    // trace names the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SidebarAccountStatus status = footer(c.entitlement, english);
        EXPECT_EQ(status.status, c.expected.status);
        EXPECT_EQ(status.hint, c.expected.hint);
        EXPECT_EQ(status.exhausted, c.expected.exhausted);
    }
}

// The 5,000 s left in the month are 83.3 minutes, rounded up to 84, which is 1 h 24 min in either
// language.
TEST(SidebarAccountStatusTest, IndonesianWordsTheSameFigures) {
    const FooterDefaults indonesian("id");
    EXPECT_EQ(
        footer(dayLeft(300, 5000), indonesian),
        (SidebarAccountStatus{QStringLiteral("Sisa 1 j 24 mnt bulan ini"),
                              QStringLiteral("Sisa 5 mnt hari ini, 1 j 24 mnt bulan ini. Membuka pengaturan "
                                             "akun Anda"),
                              false}));
    EXPECT_EQ(footer(std::nullopt, indonesian).status, QStringLiteral("Sudah masuk"));
}

} // namespace
} // namespace corvel::test
