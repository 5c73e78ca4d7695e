/*
 * Runs whole settings pages over the fixture's models and checks them as they stand on screen:
 * accessible names, focus marks, clipped text, Tab order, scrolling and screenshots in the light
 * and dark looks. SetUp() lays down the data the pages show, environment() gathers borrowed
 * pointers to the models, and open() builds a SettingsView from them and waits until its later
 * cards are there. environment() reads viewModel_ at the moment it is called, so a test calls
 * makeViewModel() before it makes a page. What a card loads by itself comes later still, and each
 * test waits for that before it looks.
 */
#include "recording/RecordingViewModelFixture.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/Coro.h"
#include "support/DrainedEvents.h"
#include "support/FocusIndicatorWalk.h"
#include "support/OffscreenScreenRun.h"
#include "support/Screenshots.h"

#include "../RecordingURLOpener.h"

#include "account/AccountSecurityModel.h"
#include "detection/connectors/ConnectorsModel.h"
#include "foundation/SerialWorker.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notices/AppUpdater.h"
#include "notices/SoftwareUpdaterBackend.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/settings/HiddenMeetingCard.h"
#include "ui/settings/HiddenMeetingsDetailPage.h"
#include "ui/settings/LegalSettingsSection.h"
#include "ui/settings/MeetingDetectionSettingsSection.h"
#include "ui/settings/SettingsNavigationRow.h"
#include "ui/settings/SettingsView.h"
#include "ui/window/MeetingNotesPaneWidths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

namespace corvel {
namespace {

using test::spinUntil;
using ::testing::IsEmpty;

// An updater that never reaches the network.
class SettingsPagesUpdaterBackend final : public SoftwareUpdaterBackend {
public:
    // isStarted() answers true from the outset, so nothing depends on whether start() was ever
    // called.
    void start() override {}
    bool isStarted() const override { return true; }
    bool canCheckForUpdates() const override { return true; }
    void checkForUpdates() override {}
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    // The download flag is the one setting this backend keeps: what the page writes it reads back,
    // while automatic checks stay off whatever is written.
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool enabled) override { downloads = enabled; }
    bool downloads = false;
};

// Every page of the settings over the app's real models: a signed-in account on the stand-in with its
// devices, the recording view model's permissions and preferences, notifications on a fake server of
// the private bus, the updater, a hidden meeting in the archive and the connectors.
class SettingsPagesTest : public test::RecordingViewModelFixture {
protected:
    // The base fixture goes first, since the folder, client, clock and defaults used below come
    // from it. The note is written before the window model is made, so the model finds it whenever
    // it reads the folder. A failed ASSERT here skips the test body but not TearDown(), which then
    // resets pointers that are still null.
    void SetUp() override {
        RecordingViewModelFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(recordingsFolder() + QStringLiteral("/Archive")));
        QFile note(recordingsFolder() + QStringLiteral("/Archive/weekly.md"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        // Lying in the Archive folder makes this note the one hidden meeting the tests wait for,
        // and its heading becomes the card's title: the Tab test looks for "Restore: Weekly
        // planning with the design team".
        note.write("# Weekly planning with the design team\n- Date: 2026-01-02T09:00:00Z\n");
        note.close();
        windowModel_ = std::make_unique<MeetingNotesWindowModel>(recordingsFolder());
        // The id given here is that of the first device listed below, so the account page has both
        // this computer and another one to show. The sign-out callback does nothing, which keeps
        // the fixture's account signed in whatever the page does.
        security_ = std::make_unique<AccountSecurityModel>(
            client_, QStringLiteral("device-1"), [this] { return coordinator().validAccessToken(); },
            []() -> QCoro::Task<void> { co_return; }, userDefaults_);
        service_->data().devices = {QJsonObject{{QStringLiteral("id"), QStringLiteral("device-1")},
                                                {QStringLiteral("name"), QStringLiteral("Work laptop")},
                                                {QStringLiteral("platform"), QStringLiteral("linux")}},
                                    QJsonObject{{QStringLiteral("id"), QStringLiteral("device-2")},
                                                {QStringLiteral("name"), QStringLiteral("Home desktop")},
                                                {QStringLiteral("platform"), QStringLiteral("windows")}}};
        AppUpdater::Environment updaterEnvironment;
        updaterEnvironment.clock = clock_.get();
        // The factory hands the updater the quiet backend above. It has to be set before the
        // environment is moved into the updater.
        updaterEnvironment.makeBackend = [](SoftwareUpdaterDelegate&, SoftwareUpdaterUserDriverDelegate&) {
            return std::make_unique<SettingsPagesUpdaterBackend>();
        };
        // The first argument answers whether a recording is running or being finalised; here it is
        // constantly no, so the updates card is never held back by one.
        updater_ = std::make_unique<AppUpdater>([] { return false; }, false, 1.0, true,
                                                std::move(updaterEnvironment));
        connectors_ = std::make_unique<ConnectorsModel>(
            client_, [this] { return coordinator().validAccessToken(); }, nullptr, false, 2, 30,
            *userDefaults_);
    }

    void TearDown() override {
        // The page goes first because environment() gave it plain pointers to the models released
        // after it.
        page_.reset();
        // A condition that never holds turns this into a fixed wait: the event loop runs for the
        // whole timeout, so whatever the page left queued is dealt with while the models still
        // exist.
        spinUntil([] { return false; }, 50);
        // Both models carry callbacks that reach coordinator() through this fixture, so they go
        // before the base class takes its own parts down.
        connectors_.reset();
        security_.reset();
        RecordingViewModelFixture::TearDown();
    }

    // The view owns nothing it gets here. notifications_ is passed as it stands: a test that did
    // not call startNotifications() gets a notifications page with the meeting detection card
    // alone.
    SettingsEnvironment environment() {
        SettingsEnvironment made;
        made.windowModel = windowModel_.get();
        made.account = &model();
        made.accountSecurity = security_.get();
        made.recordingStatus = &status_;
        made.permissions = &permissionStatus_;
        made.preferences = &preferences_;
        made.connectors = connectors_.get();
        made.recording = viewModel_.get();
        made.permissionManager = &permissionManager_;
        made.updater = updater_.get();
        made.systemNotifications = notifications_;
        made.noteFileWorker = &noteFiles_;
        made.defaults = userDefaults_.get();
        made.clock = clock_.get();
        made.urlOpener = &opener_;
        return made;
    }

    SettingsView& open(SettingsCategory category) {
        // The former page is destroyed before the next is built, so two pages never share the
        // models here. A reference from an earlier open() is dead from this line on.
        page_.reset();
        page_ = std::make_unique<SettingsView>(environment(), category);
        // The narrowest the window lets its detail column be.
        page_->resize(MeetingNotesPaneWidths::kDetailMinimum, MeetingNotesPaneWidths::kWindowMinimumHeight);
        page_->show();
        // The cards below the first screen come over the next turns.
        EXPECT_TRUE(spinUntil([&] { return page_->isBuilt(); }));
        return *page_;
    }

    // Whether the meeting detection card shows its apps, looked up off the main thread.
    static bool appsShown(const SettingsView& page) {
        const auto* section = page.findChild<MeetingDetectionSettingsSection*>();
        // Group 1 lists browsers that are not installed as well, so it fills on any machine once
        // the look-up has answered; an empty group means no answer yet.
        return section != nullptr && spinUntil([&] { return !section->shownBundleIDs(1).isEmpty(); });
    }

    // Every card of the page checked from top to bottom: the column scrolls to each in turn.
    void checkPage(SettingsView& page, const QString& name) {
        const CorvelThemePalettes palettes;
        // The palette belongs to the whole application, so it is saved here and put back below.
        // The checks in between are EXPECTs, which do not return early and so cannot skip the
        // restoring.
        const QPalette saved = QApplication::palette();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palettes.palette(dark));
            // The palette change reaches the widgets through events; they are drained first so
            // that the walks and the picture see the new look and not the old one.
            EXPECT_TRUE(test::drainEvents()) << name.toStdString();
            EXPECT_THAT(test::accessibilityFaults(page), IsEmpty()) << name.toStdString();
            EXPECT_THAT(test::focusIndicatorFaults(page), IsEmpty()) << name.toStdString();
            EXPECT_THAT(test::clippedTextFaults(page), IsEmpty()) << name.toStdString();
            EXPECT_TRUE(test::Screenshots::save(page, QStringLiteral("settings"), name, dark));
        }
        QApplication::setPalette(saved);
    }

    // Members are destroyed in reverse order, so the worker declared first outlives the models and
    // the view below it.
    SerialWorker noteFiles_{QStringLiteral("settings-pages-note-files")};
    std::unique_ptr<MeetingNotesWindowModel> windowModel_;
    std::unique_ptr<AccountSecurityModel> security_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<ConnectorsModel> connectors_;
    test::RecordingURLOpener opener_;
    std::unique_ptr<SettingsView> page_;
};

TEST_F(SettingsPagesTest, EveryPageInBothLanguagesAndLooksAtTheNarrowestWidth) {
    // Notifications and the sign-in come before any page is opened: the notifications card needs
    // the controller, and the account page needs a token to list its devices.
    startNotifications();
    seedStoredSession(3600);
    test::runSync(model().start());
    ASSERT_TRUE(spinUntil([&] { return model().status().kind() == AccountModel::Status::Kind::signedIn; }));
    makeViewModel();
    for (const AppLanguage language :
         {AppLanguage(AppLanguage::English), AppLanguage(AppLanguage::Indonesian)}) {
        // The language is chosen before the page is built, so its texts are laid out in that
        // language from the start. The suffix keeps the two languages' pictures under separate
        // names.
        chooseAppLanguage(language);
        const QString suffix = QLatin1Char('-') + *language.languageCode();
        for (const SettingsCategory category :
             {SettingsCategory::general, SettingsCategory::account, SettingsCategory::notifications,
              SettingsCategory::connectors}) {
            SCOPED_TRACE(settingsCategoryRawValue(category).toStdString() + suffix.toStdString());
            SettingsView& page = open(category);
            // isBuilt() says that the cards exist, not that they are filled. Each page with
            // content of its own to load is waited for here, or the checks would walk a half-empty
            // page.
            if (category == SettingsCategory::general) {
                auto* hidden = page.findChild<HiddenMeetingsDetailPage*>();
                ASSERT_NE(hidden, nullptr);
                ASSERT_TRUE(spinUntil([&] { return hidden->cards().size() == 1; }));
            }
            if (category == SettingsCategory::account) {
                // security_ is shared by both languages and may have loaded in the first round
                // already, so hasLoaded() alone would not show that a newer load is still under
                // way.
                ASSERT_TRUE(spinUntil([&] { return security_->hasLoaded() && !security_->isLoading(); }));
            }
            if (category == SettingsCategory::notifications) {
                ASSERT_TRUE(appsShown(page));
            }
            QCoreApplication::processEvents();
            checkPage(page, settingsCategoryRawValue(category) + suffix);
            // The rest of a long page, scrolled to its end.
            QScrollBar* const bar = page.detailScroll()->verticalScrollBar();
            // A maximum of 0 means the whole page fits, and a second check would only repeat the
            // first. The "-end" in the name keeps the second picture from replacing the first.
            if (bar->maximum() > 0) {
                bar->setValue(bar->maximum());
                checkPage(page, settingsCategoryRawValue(category) + QStringLiteral("-end") + suffix);
            }
        }
    }
}

TEST_F(SettingsPagesTest, GeneralAndNotificationsPagesAtRatioTwo) {
    // Entered the first time, no such run is current: the test hands itself to one with a 900 by
    // 700 screen at ratio 2 and returns. Entered again inside that run, it passes this branch and
    // does the checks.
    if (!test::OffscreenScreenRun::current()) {
        test::OffscreenScreenRun::runCurrentTest({{900, 700}, 2});
        return;
    }
    makeViewModel();
    for (const SettingsCategory category : {SettingsCategory::general, SettingsCategory::notifications}) {
        SettingsView& page = open(category);
        if (category == SettingsCategory::general) {
            auto* hidden = page.findChild<HiddenMeetingsDetailPage*>();
            ASSERT_NE(hidden, nullptr);
            ASSERT_TRUE(spinUntil([&] { return hidden->cards().size() == 1; }));
        } else {
            ASSERT_TRUE(appsShown(page));
        }
        QCoreApplication::processEvents();
        checkPage(page, settingsCategoryRawValue(category) + QStringLiteral("-en"));
    }
}

TEST_F(SettingsPagesTest, TheFirstCardsComeWithThePageAndAPageLeftMidWayBuildsNoMore) {
    makeViewModel();
    // Made without open(), which would wait for the finished page. No turn of the event loop lies
    // between the constructor and the two checks below, so they see just the cards made at once.
    page_ = std::make_unique<SettingsView>(environment(), SettingsCategory::general);
    EXPECT_EQ(page_->cards().size(), SettingsView::kCardsAtOnce);
    EXPECT_FALSE(page_->isBuilt());
    // The spy is attached before the loop runs, so the signal cannot come unheard.
    QSignalSpy built(page_.get(), &SettingsView::pageBuilt);
    page_->show();
    ASSERT_TRUE(spinUntil([&] { return !built.isEmpty(); }));
    EXPECT_EQ(page_->cards().size(), 5) << "permissions, appearance, updates, hidden meetings, legal";
    ASSERT_NE(page_->findChild<LegalSettingsSection*>(), nullptr);

    // Left for the notifications page before the general page's later cards came: none of them comes.
    page_ = std::make_unique<SettingsView>(environment(), SettingsCategory::general);
    page_->show();
    // This follows show() with no turn of the loop between them, so the general page's later cards
    // are still to come when it is left.
    page_->selectCategory(SettingsCategory::notifications);
    ASSERT_TRUE(spinUntil([&] { return page_->isBuilt(); }));
    // Time for a late card to show itself; without this wait the absence checks below could pass
    // merely by looking too early.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(page_->findChild<HiddenMeetingsDetailPage*>(), nullptr);
    EXPECT_EQ(page_->findChild<LegalSettingsSection*>(), nullptr);
    ASSERT_EQ(page_->cards().size(), 1) << "meeting detection; no notification controller here";
    EXPECT_NE(page_->cards().first()->findChild<MeetingDetectionSettingsSection*>(), nullptr);
}

TEST_F(SettingsPagesTest, TheColumnScrollsUnderTheOverlayBarInBothLooks) {
    makeViewModel();
    SettingsView& page = open(SettingsCategory::general);
    const QScrollArea* const column = page.detailScroll();
    const QScrollBar* const bar = column->verticalScrollBar();
    // The maximum stays 0 until the cards are laid out. The width check below says something only
    // when the column has more to scroll than it can show.
    ASSERT_TRUE(spinUntil([&] { return bar->maximum() > 0; })) << "the page is longer than the column";
    const CorvelThemePalettes palettes;
    const QPalette saved = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(palettes.palette(dark));
        QCoreApplication::processEvents();
        EXPECT_TRUE(bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar));
        // The bar floats over the cards: no gutter is kept for it beside them.
        EXPECT_EQ(column->viewport()->width(), column->width());
    }
    QApplication::setPalette(saved);
}

TEST_F(SettingsPagesTest, TabRunsThroughTheGeneralPagesControlsInOrder) {
    makeViewModel();
    SettingsView& page = open(SettingsCategory::general);
    auto* hidden = page.findChild<HiddenMeetingsDetailPage*>();
    ASSERT_NE(hidden, nullptr);
    // Shown too: a widget added to a shown layout appears on the next turn of the loop.
    ASSERT_TRUE(
        spinUntil([&] { return hidden->cards().size() == 1 && hidden->cards().first()->isVisible(); }));
    // Keyboard focus belongs to the active window. Were the page not active, focusWidget() could
    // be null and the walk would end at its first step with nothing reached.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.row(SettingsCategory::general)->setFocus();
    QStringList reached;
    QWidget* previous = nullptr;
    // The walk ends when focus is back on the row it began from; 60 steps bound it should focus
    // never return there. The start itself is passed over by step > 0.
    for (int step = 0; step < 60; ++step) {
        QWidget* const focused = QApplication::focusWidget();
        if (focused == nullptr || (step > 0 && focused == page.row(SettingsCategory::general))) {
            break;
        }
        // A control that keeps the focus when Tab is pressed is noted once, not once per press.
        // One without an accessible name is noted by class and object name, so a failure message
        // can still point at it.
        if (focused != previous) {
            reached.append(focused->accessibleName().isEmpty()
                               ? QString::fromLatin1(focused->metaObject()->className()) + QLatin1Char('/') +
                                     focused->objectName()
                               : focused->accessibleName());
        }
        previous = focused;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // The rows, then the cards top to bottom: permissions, appearance, updates, hidden meetings, legal.
    auto indexOf = [&](const QString& name) { return reached.indexOf(name); };
    // A name never reached has index -1, and no index is less than that, so each right-hand name
    // in these comparisons must have been met.
    EXPECT_LT(indexOf("Notifications"), indexOf("Language")) << reached.join(" | ").toStdString();
    EXPECT_LT(indexOf("Language"), indexOf("Automatic updates"));
    EXPECT_LT(indexOf("Automatic updates"), indexOf("Check for Updates…"));
    EXPECT_GE(indexOf("Restore: Weekly planning with the design team"), 0)
        << reached.join(" | ").toStdString();
    EXPECT_LT(indexOf("Check for Updates…"), indexOf("Restore: Weekly planning with the design team"));
}

} // namespace
} // namespace corvel
