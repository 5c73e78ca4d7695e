/*
 * Covers settings from the quota rules up to the rendered pages. The rules test passes hand-built
 * entitlements to static functions of the account section and needs no window. The other tests
 * share a fixture that places a real SettingsView in a test host, wired to the fixture's account
 * model, defaults, clock and URL opener, and then drive or inspect it. Tests that need a signed-in
 * account seed a session and start the model before opening the page, and tests that read
 * telemetry configure it before opening, because opening already records events.
 */
#include "account/AccountModelFixture.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/Coro.h"
#include "support/Screenshots.h"
#include "support/SharedTelemetryOverride.h"

#include "../DesignTestSupport.h"
#include "../RecordingURLOpener.h"

#include "foundation/AppTelemetry.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/settings/AccountSettingsSection.h"
#include "ui/settings/SettingsNavigationRow.h"
#include "ui/settings/SettingsView.h"
#include "ui/shared/EntitlementSummaryView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace corvel;
using ::testing::IsEmpty;

namespace {

using Kind = AccountModel::Status::Kind;

// A fixed instant keeps the rule cases independent of the real clock. The helper below derives its
// ends from it: the day ends at 13:00 UTC and the period on 20 March, both later than the "now"
// passed to the rules.
const QDateTime kSettingsNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Limits and usage are in seconds. Without a dayLimit the dayUsed argument is ignored, and both
// today's usage and the day's end keep their defaults, so the entitlement has a monthly limit
// only.
APIEntitlement settingsEntitlement(const char* plan, qint64 monthLimit, qint64 monthUsed,
                                   std::optional<qint64> dayLimit = std::nullopt, qint64 dayUsed = 0) {
    APIEntitlement entitlement;
    entitlement.plan = QString::fromLatin1(plan);
    entitlement.limits.transcriptionSeconds = monthLimit;
    entitlement.usage.transcriptionSeconds = monthUsed;
    entitlement.limits.transcriptionSecondsPerDay = dayLimit;
    if (dayLimit) {
        entitlement.usage.transcriptionSecondsToday = dayUsed;
        entitlement.dayEnd = kSettingsNow.addSecs(3600);
    }
    entitlement.periodEnd = kSettingsNow.addDays(10);
    entitlement.upgradeURL = QUrl(QStringLiteral("https://corvel.test/plans"));
    return entitlement;
}

} // namespace

TEST(AccountSettingsRulesTest, UpgradeLinkAndQuotaBannerFollowThePlanAndWhatRemains) {
    const UserDefaults defaults;
    struct Case {
        const char* name;
        APIEntitlement entitlement;
        bool link;
        bool banner;
    };
    // 3600 - 3300 leaves 300 seconds, the five minutes in the case name. Clearing the page address
    // shows that a free plan without one gets no link.
    APIEntitlement freeWithoutPage = settingsEntitlement("free", 3600, 3300);
    freeWithoutPage.upgradeURL.reset();
    // The link depends on which limit runs out, not only on the plan. With 600 of 600 used today
    // but 35400 seconds left in the month, a free plan gets the banner without the link; with the
    // month at 3600 - 4000 = -400 and the day at 0, the month is the lower one and the link
    // returns.
    const QList<Case> cases{
        {"pro_plus, month used up", settingsEntitlement("pro_plus", 3600, 3600), false, true},
        {"pro with time", settingsEntitlement("pro", 3600, 0), false, false},
        {"free, day used up and binding", settingsEntitlement("free", 36000, 600, 600, 600), false, true},
        {"free, month used up", settingsEntitlement("free", 3600, 3600), true, true},
        {"free, 5 minutes, no page", freeWithoutPage, false, false},
        {"free, day 0 and month overdrawn", settingsEntitlement("free", 3600, 4000, 600, 600), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountSettingsSection::upgradeURL(c.entitlement, kSettingsNow).has_value(), c.link);
        EXPECT_EQ(AccountSettingsSection::quotaBannerText(c.entitlement, defaults, kSettingsNow).has_value(),
                  c.banner);
    }
    // The smaller remainder wins and is not clamped at zero: the day leaves 600 - 0 = 600, the
    // month 3600 - 4000 = -400, so the result is -400.
    EXPECT_EQ(AccountSettingsSection::remainingRecordingSeconds(
                  settingsEntitlement("free", 3600, 4000, 600, 0), kSettingsNow),
              -400);
}

class SettingsPageTest : public test::AccountModelFixture {
protected:
    // The page holds raw pointers into the base fixture, so the host has to go before the base
    // class tears its objects down.
    void TearDown() override {
        host_.reset();
        AccountModelFixture::TearDown();
    }

    SettingsEnvironment environment() {
        SettingsEnvironment environment;
        environment.account = &model();
        environment.defaults = userDefaults_.get();
        environment.clock = clock_.get();
        environment.urlOpener = &opener_;
        return environment;
    }

    // Each call discards the previous host before building a new one, so a page reference from an
    // earlier call must not be used afterwards. The wait is checked with EXPECT because gtest's
    // ASSERT macros need a function returning void.
    SettingsView& open(SettingsCategory category, bool dark = false) {
        host_.reset();
        host_ = std::make_unique<test::Host>(dark);
        host_->resize(920, 720);
        auto* page = host_->place(new SettingsView(environment(), category), QSize(900, 700));
        host_->show();
        EXPECT_TRUE(test::spinUntil([&] { return page->isBuilt(); }));
        return *page;
    }

    // Joins the event name and its "section" parameter with no separator, so viewing the account
    // section reads "settings_section_viewedaccount". An event without that parameter adds nothing
    // to its name.
    QList<QString> telemetryNames() const {
        QList<QString> names;
        for (const test::RecordingTelemetryClient::Event& event : telemetry_.client().events) {
            names.append(event.name + event.parameters.value(QStringLiteral("section")));
        }
        return names;
    }

    test::SharedTelemetryOverride telemetry_;
    test::RecordingURLOpener opener_;
    // Declared after opener_, so by member order it is also destroyed before the opener that the
    // page points to.
    std::unique_ptr<test::Host> host_;
};

TEST_F(SettingsPageTest, OpeningAndSwitchingRecordTheSectionsViewed) {
    AppTelemetry::shared().configure(true);
    SettingsView& page = open(SettingsCategory::account);
    EXPECT_EQ(telemetryNames(),
              (QList<QString>{"settings_opened", "settings_section_viewedaccount", "account_viewed"}));
    EXPECT_TRUE(page.row(SettingsCategory::account)->isSelected());

    // Dropping the opening events leaves only those caused by switching. The second click on
    // notifications lands on the row already selected and must add no event.
    telemetry_.client().events.clear();
    QTest::mouseClick(page.row(SettingsCategory::notifications), Qt::LeftButton);
    page.row(SettingsCategory::notifications)->click();
    QTest::mouseClick(page.row(SettingsCategory::account), Qt::LeftButton);
    EXPECT_EQ(telemetryNames(), (QList<QString>{"settings_section_viewednotifications",
                                                "settings_section_viewedaccount", "account_viewed"}));

    // With collection off the page still switches, but the count stays at the three events
    // recorded above.
    AppTelemetry::shared().setCollectionEnabled(false);
    page.row(SettingsCategory::general)->click();
    EXPECT_EQ(page.selectedCategory(), SettingsCategory::general);
    EXPECT_EQ(telemetry_.client().events.size(), 3);
}

TEST_F(SettingsPageTest, OneRowIsCurrentShownAndHeardAsSelectedWhicheverWayAPageIsChosen) {
    SettingsView& page = open(SettingsCategory::general);
    // A widget reports focus only while its window is active, and the focus and ring checks below
    // rely on that.
    QApplication::setActiveWindow(page.window());
    SettingsNavigationRow* general = page.row(SettingsCategory::general);
    SettingsNavigationRow* account = page.row(SettingsCategory::account);
    // Reads selection through the accessibility interface, as a screen reader would, and collects
    // every selected row so that two rows selected at once would fail the comparison.
    const auto selectedRows = [&page] {
        QList<SettingsCategory> selected;
        for (const SettingsCategory category : availableSettingsCategories()) {
            QAccessibleInterface* row = QAccessible::queryAccessibleInterface(page.row(category));
            EXPECT_EQ(row->role(), QAccessible::PageTab);
            if (row->state().selected) {
                selected.append(category);
            }
        }
        return selected;
    };
    EXPECT_EQ(selectedRows(), QList<SettingsCategory>{SettingsCategory::general});

    // The keyboard is on "General" when a screen reader presses "Account": the ring goes with the page.
    general->clearFocus();
    // Focus is cleared first because setting it on a widget that already has it sends no focus
    // event, and the Tab reason would not reach the row.
    general->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(KeyboardFocusRing::of(general)->isShowing());
    QAccessibleInterface* accountTab = QAccessible::queryAccessibleInterface(account);
    ASSERT_NE(accountTab->actionInterface(), nullptr);
    // value(0) yields an empty string for an empty list, so a row without actions fails here
    // instead of reading out of range.
    ASSERT_EQ(accountTab->actionInterface()->actionNames().value(0),
              QAccessibleActionInterface::pressAction());
    accountTab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(page.selectedCategory(), SettingsCategory::account);
    EXPECT_TRUE(account->hasFocus());
    EXPECT_FALSE(KeyboardFocusRing::of(general)->isShowing());
    EXPECT_EQ(selectedRows(), QList<SettingsCategory>{SettingsCategory::account});

    // A click shows the page without a ring.
    QTest::mouseClick(general, Qt::LeftButton);
    EXPECT_EQ(selectedRows(), QList<SettingsCategory>{SettingsCategory::general});
    EXPECT_FALSE(KeyboardFocusRing::of(general)->isShowing());
    EXPECT_FALSE(KeyboardFocusRing::of(account)->isShowing());
}

TEST_F(SettingsPageTest, ConnectorsOpenOnlyOnRequestWithNoRowHighlighted) {
    AppTelemetry::shared().configure(true);
    SettingsView& page = open(SettingsCategory::connectors);
    // This category has a page but no navigation row, so row() returns null and none of the listed
    // rows may appear selected.
    EXPECT_EQ(page.row(SettingsCategory::connectors), nullptr);
    for (const SettingsCategory category : availableSettingsCategories()) {
        EXPECT_FALSE(page.row(category)->isSelected());
    }
    EXPECT_EQ(page.titleLabel()->text(), "Connectors");
    EXPECT_EQ(telemetryNames(), (QList<QString>{"settings_opened", "settings_section_viewedconnectors"}));
}

TEST_F(SettingsPageTest, ChoosingIndonesianRewordsTheOpenPage) {
    SettingsView& page = open(SettingsCategory::general);
    EXPECT_EQ(page.titleLabel()->text(), "General");
    // The page is already open and is not reopened, so the new wording has to reach its existing
    // labels and the accessible names too.
    chooseAppLanguage(AppLanguage::Indonesian);
    EXPECT_EQ(page.titleLabel()->text(), "Umum");
    EXPECT_EQ(page.row(SettingsCategory::account)->text(), "Akun");
    EXPECT_EQ(page.row(SettingsCategory::account)->accessibleName(), "Akun");
}

TEST_F(SettingsPageTest, SignedInAccountShowsTheSummaryAndSignsOutOnlyAfterConfirming) {
    seedStoredSession(3600);
    test::runSync(model().start());
    // Waits for the entitlement as well as the status, so the page opens with both in place.
    ASSERT_TRUE(
        test::spinUntil([&] { return model().status().kind() == Kind::signedIn && model().entitlement(); }));
    SettingsView& page = open(SettingsCategory::account);
    auto* section = page.findChild<AccountSettingsSection*>();
    ASSERT_NE(section, nullptr);
    ASSERT_NE(section->summary(), nullptr);
    EXPECT_TRUE(section->summary()->isVisible());

    section->signOutButton()->click();
    // QPointer turns null if the box is deleted on closing, which is why the wait after Escape
    // accepts either a null pointer or a hidden box.
    QPointer<QMessageBox> confirmation = section->signOutConfirmation();
    ASSERT_NE(confirmation, nullptr);
    // An undecorated window shows no window title: the question heads the box, the message under it.
    EXPECT_EQ(confirmation->text(), "Sign out of Corvel?");
    EXPECT_EQ(confirmation->informativeText(),
              "Recording and your notes on the service stay unavailable on this computer until you sign in "
              "again.");
    ASSERT_NE(confirmation->defaultButton(), nullptr);
    EXPECT_EQ(confirmation->buttonRole(confirmation->defaultButton()), QMessageBox::RejectRole);
    // The default and escape buttons are the same rejecting button, so neither Enter nor Escape
    // can sign the user out by accident.
    EXPECT_EQ(confirmation->escapeButton(), static_cast<QAbstractButton*>(confirmation->defaultButton()));
    QTest::keyClick(confirmation, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return confirmation.isNull() || !confirmation->isVisible(); }));
    EXPECT_EQ(model().status().kind(), Kind::signedIn);

    section->signOutButton()->click();
    confirmation = section->signOutConfirmation();
    ASSERT_NE(confirmation, nullptr);
    // The confirming button is found by its destructive role, so the test does not depend on its
    // label.
    for (QAbstractButton* button : confirmation->buttons()) {
        if (confirmation->buttonRole(button) == QMessageBox::DestructiveRole) {
            button->click();
        }
    }
    ASSERT_TRUE(test::spinUntil([&] { return model().status().kind() == Kind::signedOut; }));
    EXPECT_EQ(section->summary(), nullptr);
}

TEST_F(SettingsPageTest, PagesInBothLooksAndLanguagesWithNothingCutOrUnnamed) {
    seedStoredSession(3600);
    test::runSync(model().start());
    ASSERT_TRUE(
        test::spinUntil([&] { return model().status().kind() == Kind::signedIn && model().entitlement(); }));
    // Two languages, two categories and two looks give eight pages. The language is chosen before
    // each page opens, so these pages are built in it rather than reworded while open.
    for (const AppLanguage language :
         {AppLanguage(AppLanguage::English), AppLanguage(AppLanguage::Indonesian)}) {
        chooseAppLanguage(language);
        for (const SettingsCategory category : {SettingsCategory::general, SettingsCategory::account}) {
            for (const bool dark : {false, true}) {
                SettingsView& page = open(category, dark);
                // Lets pending layout and paint events run before the text is measured and the
                // picture is taken.
                QCoreApplication::processEvents();
                EXPECT_THAT(test::accessibilityFaults(page), IsEmpty());
                EXPECT_THAT(test::clippedTextFaults(page), IsEmpty());
                // "wide-": the pages test keeps the plain names for the full pages at the narrowest width.
                const QString name = QStringLiteral("wide-") + settingsCategoryRawValue(category) +
                                     QLatin1Char('-') +
                                     language.languageCode().value_or(QStringLiteral("system"));
                // The light and dark pictures share one name, so the look has to be passed
                // separately to tell them apart.
                EXPECT_TRUE(test::Screenshots::save(page, "settings", name, dark));
            }
        }
    }
}
