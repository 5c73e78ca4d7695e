/*
 * Checks how an entitlement's limits, usage and period ends become the captions, figures, tones
 * and bar fractions of a settings summary, and how the widget shows them. The presenter tests
 * build an entitlement with monthly() or daily() and pass it to static functions together with a
 * fixed time, locale and zone, so results are plain values compared row by row. The view tests
 * build the real widget over the fixture's defaults, clock and URL opener, then read back labels,
 * visibility and recorded effects. Wording follows the appLanguage default while date and time
 * format follow the locale, so the reset tests set both.
 */
#include "../DesignTestSupport.h"
#include "../RecordingURLOpener.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/RecordingTelemetryClient.h"
#include "support/Screenshots.h"
#include "support/SharedTelemetryOverride.h"

#include "foundation/AppTelemetry.h"
#include "foundation/UserDefaults.h"
#include "support/ManualClock.h"
#include "ui/design/CorvelLinkButton.h"
#include "ui/shared/EntitlementSummaryPresenter.h"
#include "ui/shared/EntitlementSummaryView.h"
#include "ui/shared/UsageBar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <cmath>
#include <limits>

using namespace corvel;
using ::testing::IsEmpty;

namespace {

using Presenter = EntitlementSummaryPresenter;
using Tone = Presenter::Tone;
using Window = Presenter::Window;

// The expected texts are worked out from this noon: 30 seconds later still prints as 12:00 PM, and
// 23 h 30 min later falls on Mar 11 at 11:30 AM. Moving it changes the strings in the reset table.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
const QTimeZone kUTC = QTimeZone::utc();

// Defaults with the wording language already chosen, so a presenter call can be made in English or
// Indonesian by passing one object or the other.
class SummaryDefaults : public UserDefaults {
public:
    explicit SummaryDefaults(const char* language) {
        setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
    }
};

// Sets no daily limit, no day end and no assistant limit, which is what makes it the case with a
// single window. The period ends twelve days after kNow, hence "in 12 days" in the expected reset
// text.
APIEntitlement monthly(qint64 limit, qint64 used) {
    APIEntitlement entitlement;
    entitlement.plan = QStringLiteral("pro");
    entitlement.limits.transcriptionSeconds = limit;
    entitlement.usage.transcriptionSeconds = used;
    entitlement.periodEnd = kNow.addDays(12);
    return entitlement;
}

// Adds a daily window on top of monthly(). The default day end is five hours after kNow and gives
// "in 5 hours"; passing an end before kNow makes a day that is already over.
APIEntitlement daily(qint64 monthLimit, qint64 monthUsed, qint64 dayLimit, qint64 dayUsed,
                     QDateTime dayEnd = kNow.addSecs(5 * 3600)) {
    APIEntitlement entitlement = monthly(monthLimit, monthUsed);
    entitlement.limits.transcriptionSecondsPerDay = dayLimit;
    entitlement.usage.transcriptionSecondsToday = dayUsed;
    entitlement.dayEnd = dayEnd;
    return entitlement;
}

// The time, locale and zone are passed in rather than read from the machine, so the expected
// strings hold wherever the test runs. The locale stays en_US even for Indonesian defaults unless
// a caller names another one.
Presenter::Presentation present(const APIEntitlement& entitlement, const UserDefaults& defaults,
                                const char* locale = "en_US") {
    return Presenter::present(entitlement, {defaults, kNow, QLocale(QString::fromLatin1(locale)), kUTC});
}

} // namespace

TEST(EntitlementSummaryPresenterTest, TheHeroFollowsTheBindingWindowAndTheCompactMeterTheOther) {
    const SummaryDefaults english("en");
    struct Case {
        const char* name;
        APIEntitlement entitlement;
        Window heroWindow;
        QString heroCaption;
        std::optional<Window> compact;
    };
    // The window with less time left becomes the hero. In "daily binds" the month has 36000 - 600
    // = 35400 s left and the day 3600 - 600 = 3000 s, so the day leads; in "monthly binds" 600 s
    // of the month stand against 3600 s of the day. A day that ended one second ago is ignored
    // altogether, and a daily limit of zero leads without a compact meter beside it.
    const QList<Case> cases{
        {"no daily limit", monthly(36000, 600), Window::month, "left this month", std::nullopt},
        {"daily binds", daily(36000, 600, 3600, 600), Window::day, "left today", Window::month},
        {"monthly binds", daily(3600, 3000, 3600, 0), Window::month, "left this month", Window::day},
        {"day ended", daily(36000, 600, 3600, 600, kNow.addSecs(-1)), Window::month, "left this month",
         std::nullopt},
        {"zero daily limit", daily(36000, 600, 0, 0), Window::day, "left today", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Presenter::Presentation p = present(c.entitlement, english);
        EXPECT_EQ(p.hero.window, c.heroWindow);
        EXPECT_EQ(p.hero.caption, c.heroCaption);
        EXPECT_EQ(p.compact.has_value(), c.compact.has_value());
        // The presence of the meter is compared just above, so a mismatch is reported there and
        // neither empty optional is dereferenced here.
        if (p.compact && c.compact) {
            EXPECT_EQ(p.compact->window, *c.compact);
        }
    }
    // 35400 s left of the month are 9 h 50 min. The two reset texts differ because the day and the
    // month end at different times, so a mix-up of the windows would show.
    const Presenter::Presentation bound = present(daily(36000, 600, 3600, 600), english);
    EXPECT_EQ(bound.compact->title, "This month");
    EXPECT_EQ(bound.compact->value, "9 h 50 min left");
    EXPECT_TRUE(bound.hero.reset.value_or(QString()).contains(QStringLiteral("in 5 hours")));
    EXPECT_TRUE(bound.compact->reset.value_or(QString()).contains(QStringLiteral("in 12 days")));
}

TEST(EntitlementSummaryPresenterTest, FiguresTonesAndFractionsAtTheEdges) {
    const SummaryDefaults english("en");
    const SummaryDefaults indonesian("id");
    struct Case {
        const char* name;
        APIEntitlement entitlement;
        Tone tone;
        double fraction;
        QString figure;
        QString usedOfLimit;
        bool limitReached;
    };
    // Time left is rounded up and time used is rounded down: with 3539 of 3600 s used, 61 s are
    // left and read "2 min", while the used 58.98 min read "58 min". Nine seconds left still read
    // "1 min" yet already count as reached, with the critical tone. Usage above the limit is
    // capped, so 5000 of 3600 gives fraction 1.0 and "1 h 0 min of 1 h 0 min used". An allowance
    // of zero counts as full instead of dividing by zero.
    const QList<Case> cases{
        {"plenty left", monthly(36000, 1800), Tone::normal, 0.05, "9 h 30 min", "30 min of 10 h 0 min used",
         false},
        {"ninety percent", monthly(6000, 5400), Tone::warning, 0.9, "10 min", "1 h 30 min of 1 h 40 min used",
         false},
        {"61 seconds round up", monthly(3600, 3539), Tone::warning, 3539.0 / 3600, "2 min",
         "58 min of 1 h 0 min used", false},
        {"nine seconds left", monthly(3600, 3591), Tone::critical, 3591.0 / 3600, "1 min",
         "59 min of 1 h 0 min used", true},
        {"over the limit", monthly(3600, 5000), Tone::critical, 1.0, "0 min", "1 h 0 min of 1 h 0 min used",
         true},
        {"no monthly allowance", monthly(0, 0), Tone::critical, 1.0, "0 min", "0 min of 0 min used", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Presenter::Presentation p = present(c.entitlement, english);
        EXPECT_EQ(p.hero.tone, c.tone);
        EXPECT_DOUBLE_EQ(p.hero.fraction, c.fraction);
        EXPECT_EQ(p.hero.figure, c.figure);
        EXPECT_EQ(p.hero.usedOfLimit, c.usedOfLimit);
        EXPECT_EQ(p.hero.limitReached.has_value(), c.limitReached);
    }
    const Presenter::Presentation reached = present(monthly(0, 0), indonesian);
    EXPECT_EQ(reached.hero.limitReached.value_or(QString()),
              present(monthly(0, 0), indonesian).hero.limitReached.value_or(QString()));
    // Both sides hold a message, since an allowance of zero reads as reached, so the inequality
    // compares the two wordings and not a message with nothing.
    EXPECT_NE(reached.hero.limitReached, present(monthly(0, 0), english).hero.limitReached);
    EXPECT_EQ(reached.hero.usedOfLimit, "0 mnt dari 0 mnt terpakai");
}

TEST(EntitlementSummaryPresenterTest, ACompactMonthMeterWithNineSecondsLeftReadsReachedOnAnAccentBar) {
    const SummaryDefaults english("en");
    // The day binds (its remainder is smaller), the month is the compact meter at half use.
    APIEntitlement entitlement = daily(18, 9, 10, 9);
    const Presenter::Presentation p = present(entitlement, english);
    ASSERT_TRUE(p.compact.has_value());
    EXPECT_EQ(p.compact->window, Window::month);
    EXPECT_EQ(p.compact->value, "Limit reached");
    EXPECT_DOUBLE_EQ(p.compact->fraction, 0.5);
    EXPECT_EQ(p.compact->barTone, Tone::normal);
}

TEST(EntitlementSummaryPresenterTest, TheAssistantLineInBothLanguages) {
    const SummaryDefaults english("en");
    const SummaryDefaults indonesian("id");
    struct Case {
        const char* name;
        std::optional<qint64> limit;
        qint64 used;
        Tone tone;
        QString english;
        QString indonesian;
    };
    // No limit and a limit of zero are different cases: std::nullopt reads as unlimited however
    // much was used, while 0 is critical from the start. 45 of 50 is 0.9 and turns to warning, as
    // it does for transcription time; 70 of 50 shows 0 left and not a negative number.
    const QList<Case> cases{
        {"unlimited", std::nullopt, 500, Tone::normal, "Unlimited", "Tanpa batas"},
        {"zero limit", 0, 0, Tone::critical, "0 of 0 left", "Sisa 0 dari 0"},
        {"45 of 50", 50, 45, Tone::warning, "5 of 50 left", "Sisa 5 dari 50"},
        {"over", 50, 70, Tone::critical, "0 of 50 left", "Sisa 0 dari 50"},
        {"few used", 50, 3, Tone::normal, "47 of 50 left", "Sisa 47 dari 50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        APIEntitlement entitlement = monthly(3600, 0);
        entitlement.limits.assistantMessages = c.limit;
        entitlement.usage.assistantMessages = c.used;
        // The whole struct is compared once, tone included. The Indonesian call checks the text
        // alone, the part that the language changes.
        EXPECT_EQ(Presenter::assistant(entitlement, english), (Presenter::Assistant{c.tone, c.english}));
        EXPECT_EQ(Presenter::assistant(entitlement, indonesian).value, c.indonesian);
    }
}

TEST(EntitlementSummaryPresenterTest, ResetPhrasesRoundAsTheyShouldInBothLanguages) {
    const SummaryDefaults english("en");
    const SummaryDefaults indonesian("id");
    struct Case {
        const char* name;
        QDateTime reset;
        QString english;
        QString indonesian;
    };
    // The distance is rounded to the nearest unit with one minute as its floor, so 30 seconds
    // ahead and five minutes ago both read "1 minute". 89 minutes are 1.48 hours and round to 1;
    // 90 minutes are 1.5 and round up to 2. 23 h 30 min round to 24 hours and so to "1 day". The
    // exact time after the comma is not rounded, and it gains a date when the reset falls on the
    // next day.
    const QList<Case> cases{
        {"30 seconds", kNow.addSecs(30), "Resets in 1 minute, at 12:00 PM",
         "Diatur ulang dalam 1 menit, pukul 12.00"},
        {"already past", kNow.addSecs(-300), "Resets in 1 minute, at 11:55 AM",
         "Diatur ulang dalam 1 menit, pukul 11.55"},
        {"89 minutes", kNow.addSecs(89 * 60), "Resets in 1 hour, at 1:29 PM",
         "Diatur ulang dalam 1 jam, pukul 13.29"},
        {"90 minutes", kNow.addSecs(90 * 60), "Resets in 2 hours, at 1:30 PM",
         "Diatur ulang dalam 2 jam, pukul 13.30"},
        {"23 h 30", kNow.addSecs(23 * 3600 + 1800), "Resets in 1 day, on Mar 11 11:30 AM",
         "Diatur ulang dalam 1 hari, pada 11 Mar 11.30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Language and locale are changed together here: the words come from the defaults, while
        // "12:00 PM" against "12.00" comes from the locale.
        EXPECT_EQ(Presenter::resetLabel(c.reset, {english, kNow, QLocale(QStringLiteral("en_US")), kUTC}),
                  c.english);
        EXPECT_EQ(Presenter::resetLabel(c.reset, {indonesian, kNow, QLocale(QStringLiteral("id_ID")), kUTC}),
                  c.indonesian);
    }
    // Three days of distance that cross into 2027, so the exact time has to carry the year, unlike
    // the Mar 11 reset above.
    const QDateTime newYearsEve(QDate(2026, 12, 31), QTime(10, 0), Qt::UTC);
    const QDateTime second(QDate(2027, 1, 2), QTime(9, 0), Qt::UTC);
    EXPECT_EQ(Presenter::exactReset(second, newYearsEve, QLocale(QStringLiteral("en_US")), kUTC),
              "Jan 2, 2027 9:00 AM");
    EXPECT_EQ(Presenter::exactReset(second, newYearsEve, QLocale(QStringLiteral("id_ID")), kUTC),
              "2 Jan 2027 09.00");
    // Without a language of the system's: still no seconds.
    EXPECT_EQ(Presenter::exactReset(second, newYearsEve, QLocale::c(), kUTC), "2 Jan 2027 09:00");
    // Gives a reset at 08:00 seen from 07:00 on the same day, where the time alone is enough and
    // no date is printed.
    EXPECT_EQ(Presenter::exactReset(second.addSecs(-3600), second.addSecs(-7200), QLocale::c(), kUTC),
              "08:00");
}

TEST(EntitlementSummaryPresenterTest, UsageBarFillNeverThinnerThanTheBarIsHigh) {
    struct Case {
        double fraction;
        qreal width;
    };
    // On a bar 300 wide and 8 high, 0.001 would fill 0.3 and is raised to 8, the bar's height. 1.4
    // is cut to the full 300. Zero, negative and NaN fractions give 0, so the minimum applies to
    // bars that have something to show and an unused allowance draws no fill.
    const QList<Case> cases{{0.001, 8}, {0.5, 150}, {1.4, 300},
                            {0, 0},     {-0.2, 0},  {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_DOUBLE_EQ(UsageBar::fillWidth(c.fraction, 300, 8), c.width);
    }
}

// Builds summaries over collaborators that the tests can steer and read: changeable defaults, a
// manual clock, a recording opener and a telemetry client. The views made here live inside the
// test bodies, so they are gone before these members are destroyed.
class EntitlementSummaryViewTest : public ::testing::Test {
protected:
    std::unique_ptr<EntitlementSummaryView> make(const APIEntitlement& entitlement, std::optional<QUrl> url) {
        return std::make_unique<EntitlementSummaryView>(entitlement, std::move(url), defaults_, clock_,
                                                        &opener_);
    }

    test::SharedTelemetryOverride telemetry_;
    SummaryDefaults defaults_{"en"};
    ManualClock clock_{kNow};
    test::RecordingURLOpener opener_;
};

TEST_F(EntitlementSummaryViewTest, TheUpgradeLinkOpensThePlansPageAndRecordsOnce) {
    AppTelemetry::shared().configure(true);
    const QUrl plans(QStringLiteral("https://corvel.example/plans"));
    auto withLink = make(monthly(36000, 600), plans);
    auto without = make(monthly(36000, 600), std::nullopt);
    // Both are shown first because a child of a hidden window reports itself as not visible.
    // Without show(), the check that the second view has no link would pass whatever the view did.
    withLink->show();
    without->show();
    EXPECT_FALSE(without->upgradeLink()->isVisible());
    ASSERT_TRUE(withLink->upgradeLink()->isVisible());
    QTest::mouseClick(withLink->upgradeLink(), Qt::LeftButton);
    EXPECT_EQ(opener_.opened, QList<QUrl>{plans});
    // Exactly one event also means that showing two summaries recorded nothing. The assertion
    // stops the test before front() could be called on an empty list.
    ASSERT_EQ(telemetry_.client().events.size(), 1);
    EXPECT_EQ(telemetry_.client().events.front().name, "plans_opened");
}

TEST_F(EntitlementSummaryViewTest, ChoosingIndonesianRewordsTheShownSummary) {
    auto view = make(daily(36000, 600, 3600, 600), std::nullopt);
    view->show();
    EXPECT_TRUE(view->compactMeter()->isVisible());
    EXPECT_EQ(view->assistantValue()->text(), "Unlimited");
    // No setEntitlement() and no event loop run stands between this line and the next check, so
    // the view must react to the changed default during this call.
    defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(view->assistantValue()->text(), "Tanpa batas");
    // An entitlement without a daily limit yields no compact meter, so the meter that was visible
    // above has to be hidden again, not left with old figures.
    view->setEntitlement(monthly(36000, 600), std::nullopt);
    EXPECT_FALSE(view->compactMeter()->isVisible());
}

TEST_F(EntitlementSummaryViewTest, PicturesInBothLooksAndLanguagesWithNothingCutOrUnnamed) {
    // Chosen so that the summary is as full as it gets: 200 s of the day against 6000 s of the
    // month puts the day in the hero and the month in the compact meter, and 45 of 50 messages
    // gives the assistant line its warning tone. With the plans link, each part is there to be
    // checked for cut text.
    APIEntitlement entitlement = daily(36000, 30000, 3600, 3400);
    entitlement.limits.assistantMessages = 50;
    entitlement.usage.assistantMessages = 45;
    for (const char* language : {"en", "id"}) {
        defaults_.setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        for (const bool dark : {false, true}) {
            test::Host host(dark);
            // The unique_ptr gives the view up before it goes into the host, so that the pointer
            // and a parent widget cannot both delete it.
            auto* view = make(entitlement, QUrl(QStringLiteral("https://corvel.example/plans"))).release();
            // The height is the one the view asks for at a width of 420. Text that is cut is
            // therefore the view's own doing and not the result of a host made too small; the host
            // is 20 larger each way.
            host.place(view, QSize(420, view->sizeHint().height()));
            host.resize(440, view->height() + 20);
            host.show();
            // Lets the pending layout and show events run, since the checks below read the final
            // geometry of the labels.
            QCoreApplication::processEvents();
            EXPECT_THAT(test::accessibilityFaults(host), IsEmpty());
            EXPECT_THAT(test::clippedTextFaults(host), IsEmpty());
            EXPECT_TRUE(test::Screenshots::save(
                host, "settings", QStringLiteral("entitlement-summary-%1").arg(QLatin1String(language)),
                dark));
        }
    }
}
