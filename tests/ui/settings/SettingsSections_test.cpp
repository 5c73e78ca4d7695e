#include "recording/RecordingViewModelFixture.h"

#include "support/AccessibilityWalk.h"
#include "support/Coro.h"
#include "support/FakeNotificationServer.h"
#include "support/PrivatePulseServer.h"
#include "support/PrivateSessionBus.h"

#include "../DesignTestSupport.h"

#include "account/AccountSecurityModel.h"
#include "detection/MeetingDetectionCatalog.h"
#include "foundation/AppInfo.h"
#include "foundation/AppTelemetry.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "notices/AppUpdater.h"
#include "notices/SoftwareUpdaterBackend.h"
#include "notices/SystemNotificationController.h"
#include "platform/ApplicationActivitySource.h"
#include "platform/DesktopApplicationRegistry.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "standin/StandInFault.h"
#include "ui/design/AppearanceOptionCard.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelSwitch.h"
#include "ui/settings/AccountSecuritySection.h"
#include "ui/settings/AppIconStylePicker.h"
#include "ui/settings/AppearanceSettingsSection.h"
#include "ui/settings/MeetingDetectionSettingsSection.h"
#include "ui/settings/NotificationSettingsSection.h"
#include "ui/settings/PermissionSettingsRow.h"
#include "ui/settings/PermissionsSettingsSection.h"
#include "ui/settings/UpdaterSettingsSection.h"
#include "ui/shared/MeetingDetectionAppIcon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace corvel {
namespace {

using test::spinUntil;
using ::testing::IsEmpty;
using State = SystemNotificationAuthorizationState;

// The tests compare this count with the number of real changes, so an event sent for assigning a
// value already held would show as one too many.
int settingChanges(const test::RecordingTelemetryClient& client, const QString& setting) {
    int count = 0;
    for (const test::RecordingTelemetryClient::Event& event : client.events) {
        if (event.name == QLatin1String("setting_changed") &&
            event.parameters.value(QStringLiteral("setting")) == setting) {
            ++count;
        }
    }
    return count;
}

// A box without an effect is drawn at full strength, so it reads as 1.0, the same as one whose
// effect stands at 1.0. The cast gives null both for no effect and for an effect of another kind.
qreal groupOpacity(const QWidget* box) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(box->graphicsEffect());
    return effect == nullptr ? 1.0 : effect->opacity();
}

// The button is found by its role, so the helper does not depend on the wording or the language. A
// failure here leaves just this helper: the calling test goes on to its next line.
void pressDestructive(QMessageBox* box) {
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole) {
            button->click();
            // Returns straight after the click, which may close the box whose buttons are being
            // walked.
            return;
        }
    }
    FAIL() << "no destructive button";
}

// The sections of the general and notifications pages over the real models of the recording view
// model's fixture (permission manager, preferences on a temporary defaults store).
class SettingsSectionsTest : public test::RecordingViewModelFixture {
protected:
    // The card goes first, as it refers to models the base class releases.
    void TearDown() override {
        host_.reset();
        RecordingViewModelFixture::TearDown();
    }

    // Takes over a newly made card: the host window becomes its owner and deletes it. The argument
    // is built before the call, so a card shown earlier still lives while the new one is
    // constructed and goes when host_ is replaced.
    template <typename W>
    W& show(W* section) {
        host_ = std::make_unique<test::Host>(false);
        host_->resize(660, 700);
        host_->place(section, QSize(640, 680));
        host_->show();
        return *section;
    }

    std::unique_ptr<test::Host> host_;
    // Declared after host_, this would be destroyed before it; resetting host_ in TearDown() is
    // what keeps the source alive for as long as the cards listening to it.
    ApplicationActivitySource activity_;
};

TEST_F(SettingsSectionsTest, PermissionRowsFollowTheSoundServerAndCheckAgainWhenAsked) {
    // The test stops the server half way, so it starts one with devices of its own choosing.
    test::PrivatePulseServer& server = ownSoundServer();
    // The null sink gives system audio something to capture and the sine source stands for a
    // microphone. Both are named as the defaults, so both rows can be granted.
    ASSERT_TRUE(
        server.start({QStringLiteral("module-null-sink sink_name=settings_sink rate=48000 channels=2"),
                      QStringLiteral("module-sine-source source_name=settings_mic rate=48000 frequency=440")},
                     QStringLiteral("settings_mic"), QStringLiteral("settings_sink")))
        << server.daemonLog().toStdString();
    makeViewModel();
    permissionStatus_.setHasAudioCapturePermission(permissionManager_.hasAudioCapturePermission());
    // The section gets two callbacks: whether a settings tool is known, and what opens it. Both
    // capture these locals by reference, so the test can change the first answer while the card is
    // on screen.
    int settingsOpened = 0;
    bool settingsAvailable = true;
    auto& section =
        show(new PermissionsSettingsSection(permissionStatus_, &permissionManager_, *userDefaults_,
                                            {[&] { return settingsAvailable; }, [&] { ++settingsOpened; }}));
    PermissionSettingsRow* const sound = section.systemAudioRow();
    PermissionSettingsRow* const microphone = section.microphoneRow();
    // The check runs against a real server and answers later, hence the wait with a long timeout.
    permissionManager_.refreshPermissions();
    ASSERT_TRUE(spinUntil([&] { return sound->isGranted() && microphone->isGranted(); }, 20000));
    EXPECT_FALSE(sound->requestButton()->isVisible());
    EXPECT_EQ(sound->status()->text(), "Ready");
    EXPECT_EQ(sound->accessibleName(),
              "System audio: Record the sound of other apps, such as your meeting app.. available");
    EXPECT_THAT(test::accessibilityFaults(section), IsEmpty());
    sound->openSettingsButton()->click();
    EXPECT_EQ(settingsOpened, 1);

    // The server gone, "check again" finds nothing to capture and the row offers to ask again.
    letPermissionChecksAnswer();
    // The checks already begun have answered by now, so the loss of the permission seen below
    // comes from the check asked for after the server stopped.
    server.stop();
    sound->requestButton()->click(); // hidden while granted, but it is what "check again" runs
    ASSERT_TRUE(spinUntil([&] { return !sound->isGranted(); }, 20000));
    EXPECT_TRUE(sound->requestButton()->isVisible());
    EXPECT_EQ(sound->status()->text(), "Not available");
    // Just the ending is compared: the rest of the name is the row's title and text, already
    // checked in full above.
    EXPECT_TRUE(sound->accessibleName().endsWith(". not available"));

    // Where no settings tool is known the settings buttons go on the next redraw.
    settingsAvailable = false;
    // Changing the language is what makes the card redraw here, and the redraw asks
    // settingsAvailable again. The Indonesian button text below shows that the redraw took place.
    chooseAppLanguage(AppLanguage::Indonesian);
    EXPECT_FALSE(sound->openSettingsButton()->isVisible());
    EXPECT_EQ(sound->requestButton()->text(), "Periksa lagi");
}

TEST_F(SettingsSectionsTest, NotificationSwitchesFollowTheServerAndTurningOffWithdraws) {
    // The bus carries no notification server yet, which is why the controller first reports
    // denied.
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.daemonLog().toStdString();
    FreedesktopNotificationCenter center(bus.connection(QStringLiteral("settings-notifications")),
                                         QStringLiteral("Corvel"), QStringLiteral("com.corvel.app"));
    center.setApplicationActiveProvider([] { return false; });
    SystemNotificationController controller(center, *userDefaults_,
                                            MeetingDetectionCatalog::defaultSelectedBundleIDs());
    int settingsOpened = 0;
    // The card's settings button goes through the controller's opener, so the count tells that a
    // press reached it.
    controller.setSettingsOpener([&] { ++settingsOpened; });
    // Set before the switches are pressed, since the loop below counts the events those presses
    // send.
    AppTelemetry::shared().configure(true);
    // The third argument, true, lets the card start the controller; the next test passes false and
    // finds it not started. The callback says that a settings tool is known, so a blocked card
    // offers the settings button instead of "Turn on".
    auto& section = show(new NotificationSettingsSection(
        preferences_, controller, true, *userDefaults_, [] { return true; }, &activity_));
    ASSERT_TRUE(spinUntil([&] { return controller.authorizationState() == State::denied; }));
    EXPECT_TRUE(controller.hasStarted());
    // The box is disabled as well as dimmed: the first stops the presses, the second shows it.
    // Both are checked here and again when they are lifted.
    EXPECT_FALSE(section.switchesBox()->isEnabled());
    EXPECT_EQ(groupOpacity(section.switchesBox()), NotificationSettingsSection::kDisabledOpacity);
    EXPECT_EQ(section.status()->text(), "Blocked");
    EXPECT_FALSE(section.enableButton()->isVisible());
    ASSERT_TRUE(section.openSettingsButton()->isVisible());
    section.openSettingsButton()->click();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_THAT(test::accessibilityFaults(section), IsEmpty());

    // A server that came meanwhile shows once the app is active again.
    test::FakeNotificationServer server(QStringLiteral("settings-fake-notify"), bus.address());
    ASSERT_TRUE(server.start());
    // Stands for the user coming back to the app. The card takes it as the cue to ask for the
    // authorization again, and now finds a server.
    Q_EMIT activity_.becameActive();
    ASSERT_TRUE(spinUntil([&] { return section.switchesBox()->isEnabled(); }));
    EXPECT_EQ(groupOpacity(section.switchesBox()), 1.0);
    EXPECT_EQ(section.status()->text(), "Allowed");
    EXPECT_FALSE(section.openSettingsButton()->isVisible());

    // Two meeting prompts and a meeting-ended reminder on screen.
    for (const QString& app : {QStringLiteral("us.zoom.xos"), QStringLiteral("com.microsoft.teams")}) {
        // Each prompt's identifier is a fixed prefix followed by the app's id. Switching off the
        // detection prompts takes both of them down and leaves the meeting-ended one, which was
        // delivered by another call.
        NotificationContent content;
        content.title = app;
        ASSERT_TRUE(test::runSync(controller.add(content, QStringLiteral("corvel.meeting-detected.") + app)));
    }
    ASSERT_TRUE(
        test::runSync(controller.deliverMeetingEnded(QStringLiteral("Ended"), QStringLiteral("Stop?"))));
    // The server numbers what it shows from 1, so the prompts are 1 and 2 and the reminder is 3.
    // The table below relies on these numbers, hence an ASSERT.
    ASSERT_EQ(server.notifyCalls.size(), 3);

    // closedAfterOff is the server's whole list of closed ids up to then, not what one row closed.
    // Row 0 closes 1 and 2, row 1 adds 3, and rows 2 and 3 have nothing on screen, so for them the
    // list stays 1, 2, 3.
    struct Case {
        int row;
        QString setting;
        QList<uint> closedAfterOff;
    };
    const QList<Case> cases{
        {0, QStringLiteral("meeting_detected_notifications"), {1, 2}},
        {1, QStringLiteral("meeting_ended_notifications"), {1, 2, 3}},
        {2, QStringLiteral("quota_warnings"), {1, 2, 3}},
        {3, QStringLiteral("note_ready_notifications"), {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        CorvelSwitch* const toggle = section.switches().at(c.row);
        // Each round ends with the switch on again, and it has to begin so too: had it been off,
        // the first click would switch it on and nothing would be withdrawn.
        ASSERT_TRUE(toggle->isChecked());
        toggle->click();
        // The closings travel over the bus and are waited for. They may arrive in either order, so
        // a sorted copy is compared.
        EXPECT_TRUE(spinUntil([&] {
            QList<uint> closed = server.closedIds;
            std::sort(closed.begin(), closed.end());
            return closed == c.closedAfterOff;
        })) << server.closedIds.size();
        toggle->click();
        EXPECT_TRUE(toggle->isChecked());
        // Off and then on makes two changes, so two events are expected for each setting.
        EXPECT_EQ(settingChanges(telemetry_.client(), c.setting), 2) << "one event per real change";
    }
    EXPECT_EQ(server.closedIds.size(), 3) << "switching on again withdraws nothing more";
}

TEST_F(SettingsSectionsTest, APageMadeControllerIsNeverStarted) {
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.daemonLog().toStdString();
    FreedesktopNotificationCenter center(bus.connection(QStringLiteral("settings-notifications-own")),
                                         QStringLiteral("Corvel"), QStringLiteral("com.corvel.app"));
    SystemNotificationController controller(center, *userDefaults_);
    // With false as the third argument the card may read the controller's state but not start it.
    // It also gets no activity source and no settings tool, so it has to manage without either.
    auto& section = show(new NotificationSettingsSection(
        preferences_, controller, false, *userDefaults_, [] { return false; }, nullptr));
    // The state is still read without a start: denied arrives from the bus alone.
    ASSERT_TRUE(spinUntil([&] { return controller.authorizationState() == State::denied; }));
    EXPECT_FALSE(controller.hasStarted());
    EXPECT_FALSE(section.openSettingsButton()->isVisible()) << "no settings tool known";
    EXPECT_TRUE(section.enableButton()->isVisible()) << "the bus may still start a server";
    // Heard alone, "Turn on" would not say what it turns on.
    EXPECT_EQ(section.enableButton()->accessibleName(), "Turn on: Notifications");
}

// No notification server on the bus, none it can start, and no settings tool: "Turn on" is refused,
// and the card then shows only "Blocked", as for a refused permission, until a server comes.
TEST_F(SettingsSectionsTest, TurningOnWithNoNotificationServiceShowsTheRefusal) {
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.daemonLog().toStdString();
    FreedesktopNotificationCenter center(bus.connection(QStringLiteral("settings-refused")),
                                         QStringLiteral("Corvel"), QStringLiteral("com.corvel.app"));
    SystemNotificationController controller(center, *userDefaults_);
    // No settings tool is known here, so "Turn on" is the one thing the blocked card can offer at
    // first.
    auto& section = show(new NotificationSettingsSection(
        preferences_, controller, true, *userDefaults_, [] { return false; }, &activity_));
    ASSERT_TRUE(spinUntil([&] { return controller.authorizationState() == State::denied; }));
    ASSERT_TRUE(section.enableButton()->isVisible());

    section.enableButton()->click();
    // The state is denied before the press as well as after it, so it cannot tell that the request
    // was answered; the button going away does. The long timeout leaves the bus time to try for a
    // service.
    ASSERT_TRUE(spinUntil([&] { return !section.enableButton()->isVisible(); }, 20000))
        << "the refused request changed nothing on screen";
    EXPECT_TRUE(section.status()->isVisible());
    EXPECT_EQ(section.status()->text(), "Blocked");
    EXPECT_FALSE(section.openSettingsButton()->isVisible()) << "no settings tool known";
    EXPECT_FALSE(section.switchesBox()->isEnabled());
    EXPECT_THAT(test::accessibilityFaults(section), IsEmpty());

    // The refusal is not final: a server that comes later is found on the next activation, and the
    // card opens up as it does after a plain denial.
    test::FakeNotificationServer server(QStringLiteral("settings-refused-notify"), bus.address());
    ASSERT_TRUE(server.start());
    Q_EMIT activity_.becameActive();
    ASSERT_TRUE(spinUntil([&] { return section.switchesBox()->isEnabled(); }));
    EXPECT_EQ(section.status()->text(), "Allowed");
    EXPECT_FALSE(section.enableButton()->isVisible());
}

// The desktop's registry with a gate: the look-up that asks first after `holdNext()` waits inside it
// until `release()`, the ones after it pass.
class GatedApplicationRegistry final : public ApplicationRegistry {
public:
    // The inner registry gives the real answers; this class just decides when a look-up may go on
    // to them.
    explicit GatedApplicationRegistry(std::shared_ptr<const ApplicationRegistry> inner)
        : inner_(std::move(inner)) {}

    // Clearing released_ makes the gate usable a second time. Call this when no look-up is waiting
    // inside: one that had not yet woken from the last release would find released_ false again
    // and stay.
    void holdNext() {
        const std::lock_guard lock(mutex_);
        holdNext_ = true;
        released_ = false;
    }
    // Tells the test that a look-up on another thread has really reached the gate, which starting
    // one does not yet prove.
    bool holding() const {
        const std::lock_guard lock(mutex_);
        return holding_;
    }
    // released_ is set under the lock and tested under it by the waiting thread, so a release that
    // comes before the wait begins is not lost. The notification is sent after the lock is let go,
    // so the woken thread need not wait for it.
    void release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    // This question alone goes through the gate; the two below are answered at once, even while a
    // look-up is held.
    std::optional<QString> runningExecutable(const QStringList& identifiers) const override {
        pass();
        return inner_->runningExecutable(identifiers);
    }
    std::optional<InstalledApplication> installedApplication(const QStringList& identifiers) const override {
        return inner_->installedApplication(identifiers);
    }
    QString iconFile(const QString& icon) const override { return inner_->iconFile(icon); }

private:
    // The first caller to take the mutex clears holdNext_ and so is the one held; a later caller
    // finds it false and returns. Waiting gives the mutex up, which is what lets other look-ups
    // through and lets the test call holding() and release() meanwhile.
    void pass() const {
        std::unique_lock lock(mutex_);
        if (!holdNext_) {
            return;
        }
        holdNext_ = false;
        holding_ = true;
        changed_.wait(lock, [this] { return released_; });
        holding_ = false;
    }

    std::shared_ptr<const ApplicationRegistry> inner_;
    // Mutable, along with the flags that pass() changes, because the registry's questions are
    // const. released_ is written by non-const methods alone and needs no such mark.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool holdNext_ = false;
    mutable bool holding_ = false;
    bool released_ = false;
};

// Desktop entries in a data folder of the test's own; no process counts as running.
class MeetingDetectionSectionTest : public SettingsSectionsTest {
protected:
    void SetUp() override {
        SettingsSectionsTest::SetUp();
        ASSERT_TRUE(data_.isValid() && procRoot_.isValid());
        ASSERT_TRUE(QDir(data_.path()).mkpath(QStringLiteral("applications")));
    }

    // The id serves as the entry's file name and as its Name, Exec and Icon: "zoom" gives
    // applications/zoom.desktop, whose icon is the picture installIcon("zoom", ...) writes. The
    // file is closed when it goes out of scope, so it is complete when this returns.
    void install(const QString& id) {
        QFile entry(data_.filePath(QStringLiteral("applications/") + id + QStringLiteral(".desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=" + id.toUtf8() +
                    "\nIcon=" + id.toUtf8() + "\n");
    }

    // A one-colour picture for the icon name `id` in the data folder's hicolor theme.
    void installIcon(const QString& id, const QColor& colour) {
        ASSERT_TRUE(QDir(data_.path()).mkpath(QStringLiteral("icons/hicolor/48x48/apps")));
        // The picture has the size its folder is named for, 48 by 48.
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(
            data_.filePath(QStringLiteral("icons/hicolor/48x48/apps/") + id + QStringLiteral(".png"))));
    }

    // Tiles that are not on screen are passed over, so the one returned is what the user sees.
    // Null when the app has no visible tile.
    MeetingDetectionAppIcon* tile(const QWidget& section, const QString& bundleID) const {
        for (MeetingDetectionAppIcon* icon : section.findChildren<MeetingDetectionAppIcon*>()) {
            if (icon->app().bundleID == bundleID && icon->isVisible()) {
                return icon;
            }
        }
        return nullptr;
    }

    // Both folders replace the system's: the process folder stays empty, so no app counts as
    // running, and the data folder holds just what install() wrote. What is on the machine running
    // the test therefore does not matter.
    std::shared_ptr<const ApplicationRegistry> registry() const {
        DesktopApplicationRegistry::Folders folders;
        folders.procRoot = procRoot_.path();
        folders.dataFolders = {data_.path()};
        return std::make_shared<DesktopApplicationRegistry>(folders);
    }

    QTemporaryDir data_;
    QTemporaryDir procRoot_;
};

TEST_F(MeetingDetectionSectionTest, InstalledAppsComeFirstAndOnlyThemHaveSwitches) {
    install(QStringLiteral("com.slack.Slack")); // Slack's Flatpak
    install(QStringLiteral("msedge"));
    AppTelemetry::shared().configure(true);
    preferences_.setSelectedMeetingDetectionAppBundleIDs(MeetingDetectionCatalog::defaultSelectedBundleIDs());
    // Storing the selection above may itself have been recorded, so the events are cleared and the
    // counts below start from zero.
    telemetry_.client().events.clear();
    auto& section =
        show(new MeetingDetectionSettingsSection(preferences_, *userDefaults_, registry(), &activity_));
    ASSERT_TRUE(spinUntil([&] { return !section.shownBundleIDs(1).isEmpty(); }));
    // Slack is the one installed meeting app and comes first; the others follow in catalogue
    // order. Zoom stands before Slack in the catalogue, as the list after its installation shows.
    EXPECT_EQ(section.shownBundleIDs(0),
              (QStringList{"com.tinyspeck.slackmacgap", "us.zoom.xos", "com.microsoft.teams",
                           "com.apple.FaceTime", "net.whatsapp.WhatsApp"}));
    // msedge is the desktop entry by which Edge is recognised, so Edge leads and Chrome, Safari
    // and Arc keep their order behind it.
    EXPECT_EQ(section.shownBundleIDs(1), (QStringList{"com.microsoft.edgemac", "com.google.Chrome",
                                                      "com.apple.Safari", "company.thebrowser.Browser"}));
    EXPECT_NE(section.appSwitch("com.tinyspeck.slackmacgap"), nullptr);
    EXPECT_EQ(section.appSwitch("us.zoom.xos"), nullptr) << "selected by default, yet not installed";
    EXPECT_THAT(test::accessibilityFaults(section), IsEmpty());

    // An app installed while the page is open moves up when the app becomes active again.
    install(QStringLiteral("zoom"));
    // The spy is attached after the first listing, so what it hears comes from the look-up that
    // the activation starts. Without it the test could read the old order.
    QSignalSpy shown(&section, &MeetingDetectionSettingsSection::appsShown);
    Q_EMIT activity_.becameActive();
    ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(section.shownBundleIDs(0).mid(0, 2), (QStringList{"us.zoom.xos", "com.tinyspeck.slackmacgap"}));

    // Off and on again: the stored list stays sorted without duplicates, one event per change.
    CorvelSwitch* const slack = section.appSwitch("com.tinyspeck.slackmacgap");
    ASSERT_TRUE(slack->isChecked());
    // Off removes the app from the stored list and on puts it back; the list is then compared with
    // its own sorted copy without duplicates, which shows where it was put.
    slack->click();
    EXPECT_FALSE(preferences_.selectedMeetingDetectionAppBundleIDs().contains("com.tinyspeck.slackmacgap"));
    slack->click();
    QStringList stored = preferences_.selectedMeetingDetectionAppBundleIDs();
    QStringList sorted = stored;
    sorted.sort();
    sorted.removeDuplicates();
    EXPECT_EQ(stored, sorted);
    EXPECT_EQ(settingChanges(telemetry_.client(), "meeting_detection_apps"), 2);

    // Detection off: both groups dimmed and their switches dead; the master switch stays live.
    section.masterSwitch()->click();
    EXPECT_FALSE(preferences_.meetingDetectionEnabled());
    EXPECT_EQ(settingChanges(telemetry_.client(), "meeting_detection"), 1);
    EXPECT_EQ(groupOpacity(section.group(0)), MeetingDetectionSettingsSection::kDimmedOpacity);
    // The app's switch is disabled with its group, while the master switch has to stay enabled, or
    // detection could not be turned on again from the page.
    EXPECT_FALSE(section.appSwitch("com.tinyspeck.slackmacgap")->isEnabled());
    EXPECT_TRUE(section.masterSwitch()->isEnabled());
    preferences_.setMeetingDetectionEnabled(true); // from elsewhere: the page follows
    EXPECT_TRUE(section.masterSwitch()->isChecked());
    EXPECT_EQ(groupOpacity(section.group(1)), 1.0);
}

TEST_F(MeetingDetectionSectionTest, AppIconsReadOffTheMainThreadReachTheirTiles) {
    // Zoom gets an entry and a picture, Chrome neither, so the two tiles show a read icon and the
    // built-in symbol side by side.
    install(QStringLiteral("zoom"));
    installIcon(QStringLiteral("zoom"), QColor(200, 30, 30));
    auto& section =
        show(new MeetingDetectionSettingsSection(preferences_, *userDefaults_, registry(), &activity_));
    ASSERT_TRUE(spinUntil([&] { return !section.shownBundleIDs(1).isEmpty(); }));
    // The icons are read on another thread and handed over through the event loop, so the loop is
    // given a turn before the tiles are looked at.
    QCoreApplication::processEvents();
    // The picture is a single colour, so the middle pixel keeps that colour whatever size the tile
    // draws it at, and it lies clear of the tile's edges.
    const auto centre = [](QWidget* icon) {
        const QImage image = icon->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    MeetingDetectionAppIcon* const zoom = tile(section, QStringLiteral("us.zoom.xos"));
    MeetingDetectionAppIcon* const chrome = tile(section, QStringLiteral("com.google.Chrome"));
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(centre(zoom), QColor(200, 30, 30));
    EXPECT_NE(centre(chrome), QColor(200, 30, 30)) << "no icon: the symbol";
}

TEST_F(MeetingDetectionSectionTest, ALookUpOvertakenOrOutlivedByItsSectionIsDropped) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    // The global pool is shared with the rest of the test program; its size is kept here and put
    // back at the end.
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(std::max(threads, 2)); // the held look-up and the one overtaking it
    // The look-ups share ownership of the gate, so its use count tells when one of them is done
    // with it.
    const auto gate = std::make_shared<GatedApplicationRegistry>(registry());

    // Overtaken: the look-up of the activation answers first; the held one's older answers never show.
    gate->holdNext();
    auto& section = show(new MeetingDetectionSettingsSection(preferences_, *userDefaults_, gate, &activity_));
    // Waits until the first look-up stands inside the gate. Otherwise the activation's look-up
    // might reach the gate first and be the one held.
    ASSERT_TRUE(spinUntil([&] { return gate->holding(); }));
    install(QStringLiteral("zoom"));
    QSignalSpy shown(&section, &MeetingDetectionSettingsSection::appsShown);
    Q_EMIT activity_.becameActive();
    // The answer comes while the first look-up is still held, which shows that the second did not
    // queue behind it.
    ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(section.shownBundleIDs(0).value(0), "us.zoom.xos");
    gate->release();
    // Two owners remain, this test and the section, so the released look-up has finished and
    // dropped its share. Its answer may still be queued for the main thread, hence the fixed wait
    // that follows.
    ASSERT_TRUE(spinUntil([&] { return !gate->holding() && gate.use_count() == 2; }));
    spinUntil([] { return false; }, 100);
    // The count is what proves the drop: the late look-up might have found zoom too, and the order
    // alone would then look right either way.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(section.shownBundleIDs(0).value(0), "us.zoom.xos");

    // Outlived: the section goes while its look-up waits in the registry; the answers land on nothing.
    gate->holdNext();
    // Showing this card also destroys the first one, so from here on the gate belongs to the test,
    // the new card and its look-up.
    show(new MeetingDetectionSettingsSection(preferences_, *userDefaults_, gate, &activity_));
    ASSERT_TRUE(spinUntil([&] { return gate->holding(); }));
    // Deletes the card while its look-up waits on another thread.
    host_.reset();
    gate->release();
    // One owner left means that the look-up ended though its card was gone. The wait after it
    // gives the answer time to arrive, so that any use of the deleted card would come out within
    // this test.
    ASSERT_TRUE(spinUntil([&] { return gate.use_count() == 1; })) << "the look-up lets the registry go";
    spinUntil([] { return false; }, 100);
    pool.setMaxThreadCount(threads);
}

// Checks the ordering by itself, with no widget or registry: the second argument decides what
// counts as installed.
TEST(MeetingDetectionOrderTest, InstalledFirstEachPartInCatalogueOrder) {
    const QList<MeetingDetectionApp> browsers = MeetingDetectionCatalog::browserApps();
    struct Case {
        const char* name;
        QStringList installed;
        QStringList expected;
    };
    // The catalogue order is Chrome, Safari, Arc, Edge. With Edge and Arc installed, Arc comes
    // before Edge although the list names Edge first, then Chrome and Safari follow: each part
    // keeps the catalogue's order.
    const QList<Case> cases{
        {"none", {}, {"Chrome", "Safari", "Arc", "Edge"}},
        {"only Safari", {"Safari"}, {"Safari", "Chrome", "Arc", "Edge"}},
        {"Edge and Arc", {"Edge", "Arc"}, {"Arc", "Edge", "Chrome", "Safari"}},
        {"all", {"Chrome", "Safari", "Arc", "Edge"}, {"Chrome", "Safari", "Arc", "Edge"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList names;
        for (const MeetingDetectionApp& app :
             MeetingDetectionSettingsSection::orderedApps(browsers, [&](const MeetingDetectionApp& app) {
                 return c.installed.contains(app.displayName);
             })) {
            names.append(app.displayName);
        }
        EXPECT_EQ(names, c.expected);
    }
    // With no apps the result is empty even though the condition accepts anything.
    EXPECT_TRUE(MeetingDetectionSettingsSection::orderedApps({}, [](const auto&) { return true; }).isEmpty());
}

TEST(AccountSecurityTextTest, DeviceNamesAndLines) {
    const UserDefaults defaults;
    // A fixed moment is passed in as now, so wording such as "yesterday" does not depend on the
    // day the test runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    // Every field but the id is optional, which lets a row tell a missing value from a blank one.
    auto device = [](std::optional<QString> name, std::optional<QString> platform,
                     std::optional<QDateTime> seen, std::optional<QDateTime> created) {
        APIDevice d;
        d.id = QStringLiteral("d");
        d.name = std::move(name);
        d.platform = std::move(platform);
        d.lastSeenAt = std::move(seen);
        d.createdAt = std::move(created);
        return d;
    };
    struct Case {
        const char* name;
        APIDevice device;
        QString shownName;
        std::optional<QString> line;
    };
    const QDateTime yesterday = now.addDays(-1);
    // Names are trimmed: a blank one becomes "Unnamed device" and " Desk " becomes "Desk". The
    // platform is trimmed too, and linux or macos in any case adds nothing. For the PC both dates
    // are known and the line speaks of the last activity alone; the date of adding is used when
    // there is no activity. That last date is given in local time, and the expected text is built
    // with the system's own long format, so the row holds on any locale.
    const QList<Case> cases{
        {"blank name, no platform, no dates",
         device(QStringLiteral("  \n"), std::nullopt, std::nullopt, std::nullopt), "Unnamed device",
         std::nullopt},
        {"our platform in any case and blanks",
         device(QStringLiteral(" Desk "), QStringLiteral(" LiNux "), std::nullopt, std::nullopt), "Desk",
         std::nullopt},
        {"macos adds nothing either",
         device(QStringLiteral("Mac"), QStringLiteral("MACOS"), std::nullopt, std::nullopt), "Mac",
         std::nullopt},
        {"windows trimmed, seen yesterday",
         device(QStringLiteral("PC"), QStringLiteral(" windows "), yesterday, now), "PC",
         QStringLiteral("windows \u00B7 Last active yesterday")},
        {"only added",
         device(QStringLiteral("Phone"), std::nullopt, std::nullopt,
                QDateTime(QDate(2026, 1, 5), QTime(12, 0))),
         "Phone",
         QStringLiteral("Added ") +
             QLocale::system().toString(QDate(2026, 1, 5),
                                        MediumDateTimeFormatter::mediumDatePattern(
                                            QLocale::system().dateFormat(QLocale::LongFormat)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountSecuritySection::deviceName(c.device, defaults), c.shownName);
        EXPECT_EQ(AccountSecuritySection::subtitle(c.device, now, defaults), c.line);
    }
}

// The devices card on the stand-in's account: real security model, real sign-out.
class AccountSecuritySectionTest : public test::AccountModelFixture {
protected:
    // The account is signed in before the security model is made, so its first load has a token to
    // use.
    void SetUp() override {
        AccountModelFixture::SetUp();
        seedStoredSession(600);
        test::runSync(model().start());
        auto device = [](const char* id, const char* name, bool revoked) {
            return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                               {QStringLiteral("name"), QString::fromLatin1(name)},
                               {QStringLiteral("revoked"), revoked}};
        };
        // One of the three is revoked and is expected to be left out. The model's own id below is
        // "C-3" while the list says "c-3", so the badge appears only if ids are compared without
        // regard to case.
        service_->data().devices = {device("A-1", "Work laptop", false), device("b-2", "Old", true),
                                    device("c-3", "Desk", false)};
        security_ = std::make_unique<AccountSecurityModel>(
            client_, QStringLiteral("C-3"), [this] { return coordinator().validAccessToken(); },
            [this]() -> QCoro::Task<void> { co_await model().signOut(); }, userDefaults_);
    }

    void TearDown() override {
        // The section refers to *security_, so the window holding it goes before the model.
        host_.reset();
        security_.reset();
        AccountModelFixture::TearDown();
    }

    std::unique_ptr<AccountSecurityModel> security_;
    std::unique_ptr<test::Host> host_;
};

TEST_F(AccountSecuritySectionTest, ListsDevicesBadgesThisOneAndRevokingItSignsOut) {
    host_ = std::make_unique<test::Host>(false);
    auto* section =
        host_->place(new AccountSecuritySection(*security_, *userDefaults_, *clock_), QSize(600, 400));
    host_->show();
    // Checked before the event loop turns, so the service's answer cannot have been taken in yet.
    EXPECT_TRUE(section->loadingIndicator()->isVisible()) << "loading with nothing listed yet";
    ASSERT_TRUE(spinUntil([&] { return security_->hasLoaded(); }));
    EXPECT_FALSE(section->loadingIndicator()->isVisible());
    EXPECT_NE(section->row("A-1"), nullptr);
    EXPECT_EQ(section->row("b-2"), nullptr) << "revoked devices never show";
    ASSERT_NE(section->row("c-3"), nullptr);
    // The badge is looked up by object name inside each row: found for this computer's row, absent
    // from the other.
    EXPECT_NE(section->row("c-3")->findChild<QWidget*>("ThisDeviceBadge"), nullptr);
    EXPECT_EQ(section->row("A-1")->findChild<QWidget*>("ThisDeviceBadge"), nullptr);
    EXPECT_FALSE(section->errorLine()->isVisible());
    EXPECT_THAT(test::accessibilityFaults(*section), IsEmpty());

    // Another device: its name in the question; cancelling changes nothing.
    section->revokeButton("A-1")->click();
    // The click returns while the question is still open, so the test can read it and answer it
    // like a user.
    ASSERT_NE(section->confirmation(), nullptr);
    EXPECT_EQ(section->confirmation()->text(), "Sign out device");
    EXPECT_EQ(section->confirmation()->informativeText(), "Work laptop will be signed out of Corvel.");
    section->confirmation()->reject();
    // Two is the list without the revoked device, the same as before the question.
    EXPECT_EQ(security_->devices().size(), 2);

    // This computer: its own question, and confirming ends the app's sign-in.
    section->revokeButton("c-3")->click();
    EXPECT_EQ(section->confirmation()->informativeText(), "This computer will be signed out of Corvel.");
    // Confirming runs the model's callback, which signs out through the account; that takes turns
    // of the loop, so the new state is waited for.
    pressDestructive(section->confirmation());
    ASSERT_TRUE(spinUntil([&] { return model().status().kind() == AccountModel::Status::Kind::signedOut; }));

    // Signed out: loading again fails for want of a token; the error line and the empty text show.
    service_->data().devices = {};
    security_ = std::make_unique<AccountSecurityModel>(
        client_, std::nullopt, [this] { return coordinator().validAccessToken(); },
        []() -> QCoro::Task<void> { co_return; }, userDefaults_);
    auto* fresh =
        host_->place(new AccountSecuritySection(*security_, *userDefaults_, *clock_), QSize(600, 400));
    // hasLoaded() becomes true when a load fails as well; it says that an answer came, not that it
    // was a good one.
    ASSERT_TRUE(spinUntil([&] { return security_->hasLoaded(); }));
    EXPECT_TRUE(fresh->errorLine()->isVisible());
    EXPECT_TRUE(fresh->emptyText()->isVisible());
    // A widget deleted by hand takes itself off its parent, so the host does not delete it a
    // second time.
    delete fresh;
}

// Tab meets the devices' buttons where they show, between the control above the section and "Sign out
// everywhere", and the control below comes after it, however often the list is built again.
TEST_F(AccountSecuritySectionTest, TabMeetsTheDevicesWhereTheyShowBeforeSignOutEverywhere) {
    host_ = std::make_unique<test::Host>(false);
    // Buttons are placed on both sides of the section, so the test sees where Tab enters it and
    // where it leaves. They are given accessible names because the order is recorded by those.
    auto* const above = host_->place(new QPushButton(QStringLiteral("Above")));
    above->setAccessibleName(above->text());
    auto* const section =
        host_->place(new AccountSecuritySection(*security_, *userDefaults_, *clock_), QSize(600, 400));
    auto* const below = host_->place(new QPushButton(QStringLiteral("Below")));
    below->setAccessibleName(below->text());
    host_->show();
    // The controls Tab meets, by what a reader hears of them.
    const auto tabOrder = [this] {
        QStringList order;
        QWidget* const start = host_.get();
        // The focus chain is a ring, so the walk ends when it comes back to the window it began
        // from. It also holds widgets Tab does not stop at; those hidden within the window or
        // without Tab focus are left out.
        for (QWidget* widget = start->nextInFocusChain(); widget != start;
             widget = widget->nextInFocusChain()) {
            if (widget->isVisibleTo(start) && (widget->focusPolicy() & Qt::TabFocus) != 0) {
                order.append(widget->accessibleName());
            }
        }
        return order;
    };
    // The revoked device has no button here. The expected order follows the rows from top to
    // bottom, with the section's own button after them.
    const QStringList twoDevices{"Above", "Sign out device: Work laptop", "Sign out device: Desk",
                                 "Sign out everywhere", "Below"};
    struct Case {
        const char* what;
        std::function<void()> change;
        QStringList order;
    };
    // The steps build on each other: the device added in the last one joins those already listed.
    // Qt puts a newly made widget at the end of the focus chain, so without reordering, the
    // buttons of a rebuilt list would come after "Below".
    const Case cases[] = {
        {"first listing", [] {}, twoDevices},
        {"listed again", [this] { test::runSync(security_->load()); }, twoDevices},
        {"a third device listed",
         [this] {
             service_->data().devices.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("d-4")},
                                                         {QStringLiteral("name"), QStringLiteral("Spare")},
                                                         {QStringLiteral("revoked"), false}});
             test::runSync(security_->load());
         },
         {"Above", "Sign out device: Work laptop", "Sign out device: Desk", "Sign out device: Spare",
          "Sign out everywhere", "Below"}},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.what);
        step.change();
        // The list is made again a turn or more after the load answers: the order is waited for, and
        // shown as it stands when it never comes.
        spinUntil([&] {
            // The row is asked for first, since the rows may be missing for a moment while the
            // list is made again.
            return security_->hasLoaded() && section->revokeButton("c-3") != nullptr &&
                   tabOrder() == step.order;
        });
        // Compared once more outside the wait, so a failure prints the order that was found and
        // not just that time ran out.
        EXPECT_EQ(tabOrder(), step.order);
    }
}

TEST_F(AccountSecuritySectionTest, SignOutEverywhereShowsProgressUntilTheModelFinishes) {
    // The delayed answer keeps the request under way long enough for the progress state to be
    // seen.
    service_->scriptFault("POST", QStringLiteral("/v1/devices/sign-out-all"),
                          standin::StandInFault::delay(200));
    host_ = std::make_unique<test::Host>(false);
    auto* section =
        host_->place(new AccountSecuritySection(*security_, *userDefaults_, *clock_), QSize(600, 400));
    host_->show();
    ASSERT_TRUE(spinUntil([&] { return security_->hasLoaded(); }));
    section->signOutEverywhereButton()->click();
    pressDestructive(section->confirmation());
    // No turn of the loop lies between the press and this check, so the indicator has to appear at
    // once. It takes the button's place, which also rules out a second press.
    EXPECT_TRUE(section->signOutEverywhereIndicator()->isVisible());
    EXPECT_FALSE(section->signOutEverywhereButton()->isVisible());
    // Once the model is done the button comes back, and the callback given in SetUp() has signed
    // the account out.
    ASSERT_TRUE(spinUntil([&] { return !security_->isSigningOutEverywhere(); }));
    EXPECT_TRUE(section->signOutEverywhereButton()->isVisible());
    EXPECT_EQ(model().status().kind(), AccountModel::Status::Kind::signedOut);
}

} // namespace
} // namespace corvel

namespace corvel {
namespace {

// The updater framework as the updates card drives it: its automatic-download flag and the writes
// made to it, and the user-initiated checks.
class SettingsUpdaterBackend final : public SoftwareUpdaterBackend {
public:
    // The flag begins false, so isStarted() tells whether the updater really started this backend.
    void start() override { started = true; }
    bool isStarted() const override { return started; }
    // Checking is allowed at any time as far as the backend goes, so a grey button in the test
    // below comes from the recording's state.
    bool canCheckForUpdates() const override { return true; }
    void checkForUpdates() override { ++userChecks; }
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    // A write counts even when the value stays the same; that is how the test can notice a
    // needless one.
    void setAutomaticallyDownloadsUpdates(bool enabled) override {
        downloads = enabled;
        ++downloadWrites;
    }

    bool started = false;
    bool downloads = false;
    int downloadWrites = 0;
    int userChecks = 0;
};

// The version and build count only as texts. A build stored as the number 141 is left out, and a
// version stored as the number 2 gives "Version unknown", with the build left out too, since a
// build alone says nothing.
TEST(UpdaterVersionTextTest, VersionAndBuildAsTheTableHoldsThem) {
    const UserDefaults defaults;
    struct Case {
        const char* name;
        QVariantMap info;
        QString text;
    };
    const QString shortKey = AppInfo::kShortVersion.toString();
    const QString buildKey = AppInfo::kVersion.toString();
    const QList<Case> cases{
        {"both", {{shortKey, "2.3.0"}, {buildKey, "141"}}, "Version 2.3.0 (141)"},
        {"no build", {{shortKey, "2.3.0"}}, "Version 2.3.0"},
        {"build of another type", {{shortKey, "2.3.0"}, {buildKey, 141}}, "Version 2.3.0"},
        {"no version", {{buildKey, "141"}}, "Version unknown"},
        {"version of another type", {{shortKey, 2}, {buildKey, "141"}}, "Version unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdaterSettingsSection::versionText(AppInfo(c.info), defaults), c.text);
    }
}

TEST_F(SettingsSectionsTest, UpdatesFollowTheRecordingAndKeepTheDownloadChoiceAcrossLaunches) {
    // Points at the backend made last. The updater owns it, and each makeUpdater() call moves this
    // pointer on to the new one.
    SettingsUpdaterBackend* backend = nullptr;
    auto makeUpdater = [&] {
        AppUpdater::Environment environment;
        environment.clock = clock_.get();
        // Both updaters of this test use the same defaults store, and it is the one thing that
        // passes between the two launches.
        environment.defaults = userDefaults_;
        environment.makeBackend = [&](SoftwareUpdaterDelegate&, SoftwareUpdaterUserDriverDelegate&) {
            auto made = std::make_unique<SettingsUpdaterBackend>();
            backend = made.get();
            return made;
        };
        // The updater is told to wait both while recording and while the stopped recording is
        // being finalised, the same two states the card reads from status_.
        return std::make_unique<AppUpdater>(
            [this] {
                return status_.state() == RecordingState::recording || status_.isFinalizingRecording();
            },
            false, 1.0, true, std::move(environment));
    };
    std::unique_ptr<AppUpdater> updater = makeUpdater();
    const AppInfo info(QVariantMap{{AppInfo::kShortVersion.toString(), "2.3.0"}});
    auto& section = show(new UpdaterSettingsSection(*updater, &status_, info, *userDefaults_));
    EXPECT_FALSE(section.automaticDownloads()->isChecked());
    EXPECT_EQ(section.versionLabel()->text(), "Version 2.3.0");
    ASSERT_TRUE(section.checkButton()->isEnabled());
    // The press goes through the updater to its backend, where it is counted as a check the user
    // asked for.
    section.checkButton()->click();
    EXPECT_EQ(backend->userChecks, 1);

    // While a stopped recording is finalised the button is grey, and a press starts nothing.
    status_.setIsFinalizingRecording(true);
    EXPECT_FALSE(section.checkButton()->isEnabled());
    // A disabled button ignores click(), so the count stays at 1.
    section.checkButton()->click();
    EXPECT_EQ(backend->userChecks, 1);
    status_.setIsFinalizingRecording(false);
    // Nothing is redrawn by hand: the card follows the change of status_ both ways.
    EXPECT_TRUE(section.checkButton()->isEnabled());

    section.automaticDownloads()->click();
    EXPECT_TRUE(backend->downloads);
    EXPECT_EQ(backend->downloadWrites, 1);
    EXPECT_THAT(test::accessibilityFaults(section), IsEmpty());

    // The next launch's updater starts with the choice; the card shows it, and setting the value the
    // backend already holds writes nothing to it.
    host_.reset();
    // The card was taken down first because it refers to the updater replaced here.
    updater = makeUpdater();
    // A new backend begins with downloads off, so finding it on shows that the updater handed it
    // the stored choice.
    EXPECT_TRUE(backend->downloads);
    // Handing over that choice may count as a write, so the comparison below starts from the
    // number reached at launch and not from 0.
    const int writesAtLaunch = backend->downloadWrites;
    auto& again = show(new UpdaterSettingsSection(*updater, &status_, info, *userDefaults_));
    EXPECT_TRUE(again.automaticDownloads()->isChecked());
    updater->setAutomaticallyDownloadsUpdates(true);
    EXPECT_EQ(backend->downloadWrites, writesAtLaunch);
    // The updater and the app info are locals and end before TearDown() runs, so the card that
    // refers to them is removed here.
    host_.reset();
}

TEST_F(SettingsSectionsTest, TheLanguageBoxIsHeardByItsLabelWithItsChoiceAsItsValue) {
    // The preferences and the section read the same defaults store, so a value written there
    // directly reaches the card too.
    AppPreferencesModel preferences(*userDefaults_, {}, RecordingsFolderState{});
    auto& section = show(new AppearanceSettingsSection(preferences, *userDefaults_));
    // The interface is what a screen reader gets. Asking it, and not the widget's
    // accessibleName(), shows what is really spoken.
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(section.languageMenu());
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->role(), QAccessible::ComboBox);
    EXPECT_EQ(heard->text(QAccessible::Name), "Language");
    EXPECT_EQ(heard->text(QAccessible::Value), "System Default");
    // The box has a single child, the list of choices.
    ASSERT_EQ(heard->childCount(), 1);
    EXPECT_EQ(heard->child(0)->object(), static_cast<QObject*>(section.languageMenu()->view()));
    // The language is written to the store and not chosen in the box. The same interface then
    // gives the new label and value, so both are read anew each time.
    userDefaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(heard->text(QAccessible::Name), "Bahasa");
    EXPECT_EQ(heard->text(QAccessible::Value), section.languageMenu()->currentText());
}

TEST_F(SettingsSectionsTest, AppearanceControlsAssignThePreferencesAndFollowThem) {
    AppTelemetry::shared().configure(true);
    // Stored before the model is made, so the model starts from a look it does not know.
    userDefaults_->setString(QStringLiteral("appAppearance"), QStringLiteral("sepia"));
    AppPreferencesModel preferences(*userDefaults_, {}, RecordingsFolderState{});
    auto& section = show(new AppearanceSettingsSection(preferences, *userDefaults_));
    EXPECT_EQ(section.languageMenu()->currentIndex(), 0) << "system language";
    EXPECT_TRUE(section.appearanceCard(1)->isSelected()) << "an unknown look reads as light";
    EXPECT_TRUE(section.iconPicker()->tile(AppIconStyle::forest)->isChecked());
    EXPECT_THAT(test::accessibilityFaults(section), IsEmpty());

    section.appearanceCard(1)->click(); // light again: stored, no event
    // The press replaces the unknown value by "light" in the store. The look in effect was light
    // already, so this counts as no change and sends no event.
    EXPECT_EQ(userDefaults_->string(QStringLiteral("appAppearance")), QStringLiteral("light"));
    EXPECT_EQ(settingChanges(telemetry_.client(), "appearance"), 0);
    section.appearanceCard(2)->click();
    EXPECT_EQ(preferences.appearance(), AppAppearance::dark);
    EXPECT_TRUE(section.appearanceCard(2)->isSelected());
    EXPECT_EQ(settingChanges(telemetry_.client(), "appearance"), 1);

    // The second press on the chosen style changes nothing, so one event is expected for the two
    // presses.
    section.iconPicker()->tile(AppIconStyle::ink)->click();
    EXPECT_EQ(userDefaults_->string(QStringLiteral("appIconStyle")), QStringLiteral("ink"));
    section.iconPicker()->tile(AppIconStyle::ink)->click();
    EXPECT_EQ(settingChanges(telemetry_.client(), "app_icon"), 1);
    // Forest is the default style: choosing it removes the stored key, which the check below
    // relies on, where ink was stored by name.
    section.iconPicker()->tile(AppIconStyle::forest)->click();
    EXPECT_FALSE(userDefaults_->contains(QStringLiteral("appIconStyle")));

    // Indonesian: the section's own texts change, the languages' own names do not.
    section.languageMenu()->activated(2);
    // The signal is emitted as if the user had picked the entry. Entry 2 is Indonesian and is
    // stored as "id"; entry 0 is the system's language.
    EXPECT_EQ(userDefaults_->string(QStringLiteral("appLanguage")), QStringLiteral("id"));
    EXPECT_EQ(section.languageMenu()->itemText(0), "Bawaan Sistem");
    EXPECT_EQ(section.languageMenu()->itemText(1), "English");
    EXPECT_EQ(section.languageMenu()->itemText(2), "Bahasa Indonesia");
    EXPECT_EQ(section.iconPicker()->tile(AppIconStyle::forest)->accessibleName(),
              displayName(AppIconStyle::forest, *userDefaults_));
    EXPECT_EQ(section.languageMenu()->accessibleName(), "Bahasa");
    // Going back to the system's language removes the key and stores no value for it. With the
    // choice above that makes two changes, hence two events.
    section.languageMenu()->activated(0);
    EXPECT_FALSE(userDefaults_->contains(QStringLiteral("appLanguage")));
    EXPECT_EQ(settingChanges(telemetry_.client(), "language"), 2);
}

// The looks and the icon styles are each one choice of several: a reader hears radio buttons, the
// chosen one checked; the toggle action and the arrow keys choose as a click does, and the keys never
// leave the choice they are in by an arrow.
TEST_F(SettingsSectionsTest, TheLooksAndTheIconStylesAreRadioGroupsForTheReaderAndTheKeys) {
    AppPreferencesModel preferences(*userDefaults_, {}, RecordingsFolderState{});
    auto& section = show(new AppearanceSettingsSection(preferences, *userDefaults_));
    // The arrow keys below need real keyboard focus, which a window has only while it is active.
    host_->activateWindow();
    QApplication::setActiveWindow(host_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
    AppIconStylePicker* const icons = section.iconPicker();
    // Gathers the names of the checked choices, the three looks first and the icon styles after
    // them. One name from each group is expected, so a group with none or two checked shows as a
    // list of the wrong length.
    const auto heardChecked = [&] {
        QStringList checked;
        QList<QWidget*> choices{section.appearanceCard(0), section.appearanceCard(1),
                                section.appearanceCard(2)};
        for (const AppIconStyle style : allAppIconStyles()) {
            choices.append(icons->tile(style));
        }
        for (QWidget* const choice : choices) {
            QAccessibleInterface* const face = QAccessible::queryAccessibleInterface(choice);
            EXPECT_EQ(face->role(), QAccessible::RadioButton) << choice->accessibleName().toStdString();
            if (face->state().checked) {
                checked.append(face->text(QAccessible::Name));
            }
        }
        return checked;
    };
    // Nothing has been stored, so these are the defaults: the light look and the forest icon.
    EXPECT_EQ(heardChecked(), (QStringList{"Light", displayName(AppIconStyle::forest, *userDefaults_)}));

    QAccessibleInterface* const ink = QAccessible::queryAccessibleInterface(icons->tile(AppIconStyle::ink));
    // This is the action a screen reader triggers, and it reaches the model without a mouse click.
    ink->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(preferences.appIconStyle(), AppIconStyle::ink);
    EXPECT_EQ(heardChecked(), (QStringList{"Light", displayName(AppIconStyle::ink, *userDefaults_)}));

    // From the chosen style the arrows choose the neighbour they reach; the first look is left alone.
    icons->tile(AppIconStyle::ink)->setFocus(Qt::TabFocusReason);
    // The styles stand in the order forest, paper, ink, so Left from ink reaches paper, and moving
    // the focus there also chooses it.
    QTest::keyClick(icons->tile(AppIconStyle::ink), Qt::Key_Left);
    EXPECT_TRUE(icons->tile(AppIconStyle::paper)->hasFocus());
    EXPECT_EQ(preferences.appIconStyle(), AppIconStyle::paper);
    QTest::keyClick(icons->tile(AppIconStyle::paper), Qt::Key_Left);
    // The key before this one reached forest, the first style. Pressed there, Left neither goes
    // round to the last style nor moves on to the looks, so forest stays chosen and the light look
    // is untouched.
    QTest::keyClick(icons->tile(AppIconStyle::forest), Qt::Key_Left);
    EXPECT_TRUE(icons->tile(AppIconStyle::forest)->hasFocus()) << "the first style ends the choice";
    EXPECT_EQ(preferences.appIconStyle(), AppIconStyle::forest);
    EXPECT_EQ(preferences.appearance(), AppAppearance::light);
    EXPECT_EQ(heardChecked(), (QStringList{"Light", displayName(AppIconStyle::forest, *userDefaults_)}));
}

} // namespace
} // namespace corvel
