/*
 * Runs the notifications nudge card and the sidebar inbox against working collaborators and judges
 * them by what a user would see. In the card tests the controller learns its authorization over
 * the session bus; the tests then start a fake server or click the card, and watch whether the
 * card stays visible. The inbox test wraps the file store in a counter, so it can check how often
 * opening the inbox writes and what a second notice center reads back. Answers from the bus arrive
 * asynchronously, so the card tests spin the event loop before they read such state.
 */
#include "support/AccessibilityWalk.h"
#include "support/Coro.h"
#include "support/FakeNotificationServer.h"
#include "support/Screenshots.h"

#include "foundation/UserDefaults.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/FileAppNoticeInboxStore.h"
#include "notices/RecordingsFolderState.h"
#include "notices/SystemNotificationController.h"
#include "platform/ApplicationActivitySource.h"
#include "platform/DesktopSettingsOpener.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"
#include "ui/sidebar/NotificationsNudgeCard.h"
#include "ui/sidebar/SidebarIconButton.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

namespace corvel::test {
namespace {

using ::testing::IsEmpty;

// The nudge card over the real notification controller on the program's private session bus, where
// no notification server runs and none can be started until the test starts one.
class NudgeCardBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.isConnected()) << "tests need the private session bus";
        // A server already on the bus would let the controller find itself authorized, and the
        // card would have no reason to appear.
        ASSERT_FALSE(bus.interface()->isServiceRegistered(FakeNotificationServer::serviceName).value());
        center_ = std::make_unique<FreedesktopNotificationCenter>(bus, QStringLiteral("Corvel"),
                                                                  QStringLiteral("com.corvel.app"));
        // Fixes the answer to active, so the outcome does not depend on whether a test window has
        // focus.
        center_->setApplicationActiveProvider([] { return true; });
        openDefaults();
        controller_ = std::make_unique<SystemNotificationController>(*center_, *defaults_);
        // Counts requests instead of launching a desktop tool from the test run.
        controller_->setSettingsOpener([this] { ++settingsOpened_; });
        controller_->start();
        // The state stays notDetermined until the first answer is in. Returning earlier would let
        // a test body read that interim value instead of denied.
        ASSERT_TRUE(spinUntil([this] {
            return controller_->authorizationState() != SystemNotificationAuthorizationState::notDetermined;
        }));
    }

    // Dependents go before what they were built on: the card's host first, then the controller,
    // then the center. A failed assertion in SetUp still leads here, so members may be null, hence
    // the check before stopping the server.
    void TearDown() override {
        host_.reset();
        controller_.reset();
        center_.reset();
        if (server_) {
            server_->stop();
        }
        server_.reset();
        preferences_.reset();
        defaults_.reset();
    }

    // The stored preferences, read again from their file.
    void openDefaults() {
        // The card was handed the preferences and the defaults, so its host has to go before
        // either is replaced.
        host_.reset();
        preferences_.reset();
        defaults_.reset();
        defaults_ = std::make_unique<UserDefaults>(folder_.filePath(QStringLiteral("defaults.json")));
        // Fixes the language, because the tests compare button texts in English.
        defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        preferences_ = std::make_unique<AppPreferencesModel>(
            *defaults_, QList<MeetingDetectionAppDefinition>{}, RecordingsFolderState{});
    }

    // Each call replaces the host and destroys the card opened before. The returned reference is
    // valid until the next openCard, openDefaults or TearDown.
    NotificationsNudgeCard& openCard() {
        // In a page, as the home page holds it: the card alone decides whether it shows.
        host_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host_.get()); // owned by the host
        auto* card = new NotificationsNudgeCard(*controller_, *preferences_, &activity_, *defaults_,
                                                host_.get()); // owned by the host
        layout->addWidget(card);
        layout->addStretch();
        host_->resize(340, 240);
        host_->show();
        return *card;
    }

    // May be called before or after openCard. The two tests use both orders, so the card must read
    // a waiting alert when built and also react to one that arrives later.
    void missAnAlert() {
        controller_->setMissedMeetingAlert(
            MissedMeetingAlert{QStringLiteral("Zoom"), QDateTime::currentDateTimeUtc().addSecs(-60)});
    }

    QTemporaryDir folder_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<AppPreferencesModel> preferences_;
    std::unique_ptr<FreedesktopNotificationCenter> center_;
    std::unique_ptr<SystemNotificationController> controller_;
    std::unique_ptr<FakeNotificationServer> server_;
    std::unique_ptr<QWidget> host_;
    ApplicationActivitySource activity_;
    int settingsOpened_ = 0;
};

TEST_F(NudgeCardBusTest, WithoutAServerItOffersSettingsAndAStartedServerHidesIt) {
    EXPECT_EQ(controller_->authorizationState(), SystemNotificationAuthorizationState::denied);
    NotificationsNudgeCard& card = openCard();
    EXPECT_FALSE(card.isVisible()) << "no alert was missed yet";
    missAnAlert();
    ASSERT_TRUE(card.isVisible());
    // Refused notifications lead to the desktop's settings, offered only with a tool that opens them.
    EXPECT_EQ(card.actionButton()->text(), QStringLiteral("Open System Settings"));
    EXPECT_EQ(card.actionButton()->variant(), CorvelButtonVariant::secondary);
    // Whether a settings tool exists depends on the machine, so the button is compared with the
    // same query, and the click is tried only where the button shows.
    EXPECT_EQ(card.actionButton()->isVisible(), DesktopSettingsOpener::isAvailable());
    if (card.actionButton()->isVisible()) {
        QTest::mouseClick(card.actionButton(), Qt::LeftButton);
        EXPECT_EQ(settingsOpened_, 1);
    }
    EXPECT_THAT(accessibilityFaults(card), IsEmpty());
    // The palette belongs to the whole application and would leak into later tests if it were not
    // put back.
    const QPalette saved = QApplication::palette();
    const CorvelThemePalettes palettes;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palettes.palette(dark));
        EXPECT_TRUE(
            Screenshots::save(card, QStringLiteral("sidebar"), QStringLiteral("nudge-settings-en"), dark));
    }
    QApplication::setPalette(saved);

    // A server appears while the app is in the background; coming back finds it.
    server_ = std::make_unique<FakeNotificationServer>(QStringLiteral("nudge-server-") +
                                                       QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_TRUE(server_->start());
    EXPECT_TRUE(card.isVisible()) << "nothing re-reads the authorisation before the app is active again";
    // Emitted by hand in place of a real activation. The new authorization is then read over the
    // bus, so the card hides some turns of the event loop later.
    Q_EMIT activity_.becameActive();
    ASSERT_TRUE(spinUntil([&] { return !card.isVisible(); }));
    EXPECT_EQ(controller_->authorizationState(), SystemNotificationAuthorizationState::authorized);
    // The alert itself is dropped, so the card would have nothing to show even if authorization
    // were lost again.
    EXPECT_FALSE(controller_->missedMeetingAlert().has_value());
}

TEST_F(NudgeCardBusTest, DismissalOutlivesAReloadOfThePreferences) {
    missAnAlert();
    NotificationsNudgeCard& card = openCard();
    ASSERT_TRUE(card.isVisible());
    QTest::mouseClick(card.dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(card.isVisible());

    // This destroys the card clicked above, so the reference to it must not be used from here on.
    openDefaults();
    EXPECT_TRUE(preferences_->hasDismissedNotificationsNudge());
    // With an alert missed again, the stored dismissal is what has to keep the new card hidden.
    missAnAlert();
    EXPECT_FALSE(openCard().isVisible());
}

// The inbox on its file store: opening it with unread notices saves the read state once; opening it
// again saves nothing, and a new session finds everything read.
class CountingInboxStore : public AppNoticeInboxPersisting {
public:
    explicit CountingInboxStore(const QString& folder)
        : files_(folder) {}
    std::optional<AppNoticeInboxSnapshot> load(const QString& ownerID) override {
        return files_.load(ownerID);
    }
    void save(const AppNoticeInboxSnapshot& snapshot, const QString& ownerID) override {
        // Counts calls, whatever becomes of the write that follows.
        ++saves;
        files_.save(snapshot, ownerID);
    }
    int saves = 0;

private:
    FileAppNoticeInboxStore files_;
};

TEST(SidebarInboxStoreTest, OpeningWithUnreadNoticesSavesOnceThenNever) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    // Shared by both notice centers and the test, so the count and the files outlast the first
    // center.
    auto store = std::make_shared<CountingInboxStore>(folder.path());
    {
        AppNoticeCenter notices({}, AppNoticeCenter::kDefaultInboxLimit, store);
        notices.attachInbox(QStringLiteral("owner"));
        for (int i = 0; i < 3; ++i) {
            AppNotice notice;
            notice.id = QUuid::createUuid();
            // A different key for each notice keeps the three from being merged as duplicates.
            notice.deduplicationKey = QStringLiteral("saved-%1").arg(i);
            notice.category = AppNoticeCategory::noteReady;
            notice.title = QStringLiteral("Notice %1").arg(i);
            notice.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60);
            notices.publishToInbox(notice);
        }
        ASSERT_EQ(notices.unreadNoticeIDs().size(), 3);
        MeetingNotesNavigationSidebar::Environment environment;
        environment.defaults = &defaults;
        environment.noticeCenter = &notices;
        MeetingNotesNavigationSidebar sidebar(environment, {});
        sidebar.resize(260, 620);
        sidebar.show();
        // Publishing may already have saved, so the openings are measured from this baseline.
        const int savesBefore = store->saves;
        for (int opening = 0; opening < 3; ++opening) {
            SCOPED_TRACE(opening);
            QTest::mouseClick(sidebar.bellButton(), Qt::LeftButton);
            ASSERT_NE(sidebar.inboxPopup(), nullptr);
            // The first opening marks three notices read with a single save, not three. The second
            // and third find nothing unread, so the total stays at one above the baseline.
            EXPECT_EQ(store->saves, savesBefore + 1);
            // Puts the inbox away so that the next click is an opening again.
            sidebar.setNotificationInboxPresented(false);
        }
        EXPECT_TRUE(notices.unreadNoticeIDs().isEmpty());
    }
    // The sidebar and the first center are gone by now, so the read state found here must come
    // from the store.
    AppNoticeCenter later({}, AppNoticeCenter::kDefaultInboxLimit, store);
    later.attachInbox(QStringLiteral("owner"));
    EXPECT_EQ(later.inboxNotices().size(), 3);
    EXPECT_TRUE(later.unreadNoticeIDs().isEmpty());
}

} // namespace
} // namespace corvel::test
