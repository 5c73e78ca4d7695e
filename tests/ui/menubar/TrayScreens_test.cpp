/*
 * Puts the tray panel and the meeting prompt window into chosen states and inspects them in
 * English and Indonesian, light and dark. A test first sets up the account, recording or prompt
 * state through the fixture's objects, then hands a callable to the language-and-look loop. The
 * loop switches language and palette, lets the interface settle and runs the callable, so state
 * set outside it carries over all four passes, while state changed inside must be put back by the
 * callable. The panel passes go through one shared check that shows the panel, looks for layout
 * and accessibility faults and saves a picture; the prompt passes do this themselves.
 */
#include "TrayPanelFixture.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/FocusIndicatorWalk.h"
#include "support/OffscreenScreenRun.h"
#include "support/Screenshots.h"

#include "api/APIError.h"
#include "recording/RecordingStopNotice.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/menubar/MeetingDetectionPromptWindow.h"
#include "ui/menubar/MenuReconnectingLine.h"
#include "ui/menubar/UpdateRequiredMenu.h"
#include "ui/shared/MeetingDetectionAppIcon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QScreen>

using namespace corvel;
using corvel::test::accessibilityFaults;
using corvel::test::clippedTextFaults;
using corvel::test::focusIndicatorFaults;
using corvel::test::OffscreenScreenRun;
using corvel::test::runSync;
using corvel::test::Screenshots;
using corvel::test::spinUntil;
using corvel::test::TrayPanelFixture;
using ::testing::IsEmpty;

namespace {

// Deliberately long, so that the meeting banner has to cope with a name that can wrap or be cut
// when the clipped-text check runs.
const QString kLongAppName = QStringLiteral("Contoso Video Conferencing Enterprise Edition");

class TrayScreensTest : public TrayPanelFixture {
protected:
    // The palette belongs to the whole application, not to the panel. Without this step the dark
    // palette of the last pass would stay on for the next test in the same process.
    void TearDown() override {
        QApplication::setPalette(savedPalette_);
        TrayPanelFixture::TearDown();
    }

    // Each language and look in turn, the panel shown; `check` runs in each.
    template <typename Check>
    void inEveryLookAndLanguage(Check&& check) {
        // The passes run in the order en light, en dark, id light, id dark. A fatal assertion
        // inside `check` returns from that callable only, so the remaining passes still run.
        const CorvelThemePalettes palettes;
        for (const char* language : {"en", "id"}) {
            userDefaults_->setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
            for (const bool dark : {false, true}) {
                // Adds the pass to failure messages, for example "id dark"; otherwise a failure in
                // the shared check would not tell which of the four runs it came from.
                SCOPED_TRACE(std::string(language) + (dark ? " dark" : " light"));
                QApplication::setPalette(palettes.palette(dark));
                // Comes after both the language and the palette are set, so that `check` meets a
                // panel that has taken up both.
                settle();
                check(QString::fromLatin1(language), dark);
            }
        }
    }

    // No text of the panel is cut, every control is named, and the picture is left for review.
    void checkAndShoot(QWidget& root, const QString& name, const QString& language, bool dark) {
        // Showing comes before settling, because the width and the text checks below need the
        // geometry of a panel that is really laid out.
        root.show();
        settle();
        // Longer words in one language must wrap inside the fixed width and not push the panel
        // wider. These are non-fatal expectations, so the picture is still saved when one of them
        // fails.
        EXPECT_EQ(root.width(), MenuContentView::kWidth);
        EXPECT_THAT(clippedTextFaults(root), IsEmpty()) << name.toStdString();
        EXPECT_THAT(accessibilityFaults(root), IsEmpty()) << name.toStdString();
        EXPECT_THAT(focusIndicatorFaults(root), IsEmpty()) << name.toStdString();
        // The language becomes part of the picture's name and the look is passed separately:
        // "idle" in Indonesian is saved as "idle-id" with `dark` beside it.
        EXPECT_TRUE(
            Screenshots::save(root, QStringLiteral("menubar"), name + QLatin1Char('-') + language, dark));
    }

    void signInWith(const QJsonObject& entitlement) {
        signIn(entitlement);
        makeViewModel();
    }

    // Both figures are 3600, so the month has nothing left. The two inserts then set the plan to
    // free and supply the address for the plans link; `insert` replaces a value that is already
    // there.
    static QJsonObject freeMonthUsedUp() {
        QJsonObject entitlement = monthlyEntitlement(3600, 3600);
        entitlement.insert(QStringLiteral("plan"), QStringLiteral("free"));
        entitlement.insert(QStringLiteral("upgrade_url"), QStringLiteral("https://corvel.test/pricing"));
        return entitlement;
    }

    // Initialised while the fixture object is constructed, thus before the test body can change
    // the palette. GoogleTest makes a new fixture object for each test.
    QPalette savedPalette_ = QApplication::palette();
};

} // namespace

// Takes two pictures per pass, first the plain idle panel and then the same panel with its
// banners, so that moving from one to the other is exercised as well.
TEST_F(TrayScreensTest, IdleWithEveryBannerAndTheProcessingRow) {
    signIn();
    makeViewModel();
    MenuContentView& view = panel();
    status_.setLastTranscriptPath(QStringLiteral("/notes/Weekly design review with the product team.md"));
    inEveryLookAndLanguage([&](const QString& language, bool dark) {
        // From the second pass on, the previous one has left three active transcriptions, a prompt
        // and an error message behind. They are cleared first, or the idle picture would show
        // them.
        status_.setActiveTranscriptionCount(0);
        prompts_.clear();
        status_.setErrorMessage(std::nullopt);
        checkAndShoot(view, QStringLiteral("idle"), language, dark);

        prompts_.present(prompt(kLongAppName, MeetingDetectionAppKind::meeting));
        RecordingError error;
        error.message = QStringLiteral("The recording could not be written to the recordings folder.");
        error.recoverySuggestion = QStringLiteral("Choose a folder you can write to, then try again.");
        error.canRetry = true;
        error.recoveryAction = RecoveryAction::openSettings();
        status_.setRecordingError(error);
        status_.setErrorMessage(error.message);
        status_.setActiveTranscriptionCount(3);
        // Withdrawn for the banner picture only and granted again after it, since the resets at
        // the top of the callable do not cover the permission.
        permissionStatus_.setHasAudioCapturePermission(false);
        // A banner that failed to appear would leave a clean but meaningless picture, so its
        // presence is asserted before the checks run.
        ASSERT_FALSE(view.item(SignedInMenuItem::meetingDetectedBanner)->isHidden());
        ASSERT_FALSE(view.item(SignedInMenuItem::errorBanner)->isHidden());
        checkAndShoot(view, QStringLiteral("banners"), language, dark);
        permissionStatus_.setHasAudioCapturePermission(true);
        view.hide();
    });
}

TEST_F(TrayScreensTest, RecordingWithMutedMicrophoneAndReconnectingLine) {
    signIn();
    makeViewModel();
    ASSERT_TRUE(start());
    MenuContentView& view = panel();
    timer_.update(754);
    levels_.update(0.62F, 0.0F);
    viewModel().toggleMicrophoneMute();
    // The loss of connection is stamped with the test clock before that clock moves on by 40, so
    // time has passed when the line is evaluated. In the reverse order the elapsed time would be
    // zero.
    transcript_.setReconnecting(clock_->now());
    clock_->advance(40);
    // Evaluated by hand, so that the line reads the advanced clock at once and the test need not
    // wait in real time.
    view.reconnectingLine()->evaluate();
    status_.setIsNotHearingSpeech(true);
    ASSERT_FALSE(view.reconnectingLine()->isHidden());
    inEveryLookAndLanguage([&](const QString& language, bool dark) {
        checkAndShoot(view, QStringLiteral("recording"), language, dark);
        view.hide();
    });
}

TEST_F(TrayScreensTest, QuotaBlockWithThePlansLink) {
    signIn(freeMonthUsedUp());
    makeViewModel();
    MenuContentView& view = panel();
    inEveryLookAndLanguage([&](const QString& language, bool dark) {
        checkAndShoot(view, QStringLiteral("quota"), language, dark);
        view.hide();
    });
}

TEST_F(TrayScreensTest, UpdateRequiredAndSignedOutMenus) {
    signIn();
    makeViewModel();
    MenuContentView& view = panel();
    // The refusal is recorded after the panel was built for a signed-in account, so the panel must
    // change its menu while it exists. The assertion below makes sure that the pictures show the
    // new menu.
    model().recordUpgradeRefusal(
        APIError::upgradeRequired(QStringLiteral("9.0"), QUrl(QStringLiteral("https://corvel.test/download")),
                                  QStringLiteral("too old")));
    ASSERT_EQ(view.menuKind(), MenuKind::updateRequired);
    inEveryLookAndLanguage([&](const QString& language, bool dark) {
        checkAndShoot(view, QStringLiteral("update-required"), language, dark);
        view.hide();
    });
}

TEST_F(TrayScreensTest, SignedOutWithALongReason) {
    // The stored session, the cached entitlement and the scripted 401 must all be in place before
    // `start()`, which restores the session and runs into the refused refresh.
    seedStoredSession(10);
    seedCachedEntitlement();
    service_->scriptFault(
        "POST", QStringLiteral("/v1/auth/refresh"),
        standin::StandInFault::error(
            401, QStringLiteral("unauthorized"),
            QStringLiteral("Your session was ended because your account was signed in on too many "
                           "devices at once. Sign in again on this computer to continue.")));
    makeViewModel();
    runSync(model().start());
    // The refusal may arrive after `start()` has returned, so the signed-out status is waited for.
    // The message is asserted next, because without it the pictures would lack the long reason.
    ASSERT_TRUE(spinUntil([&] { return model().status().kind() == AccountModel::Status::Kind::signedOut; }));
    ASSERT_TRUE(model().invalidationMessage().has_value());
    MenuContentView& view = panel();
    ASSERT_EQ(view.menuKind(), MenuKind::signedOut);
    inEveryLookAndLanguage([&](const QString& language, bool dark) {
        checkAndShoot(view, QStringLiteral("signed-out"), language, dark);
        view.hide();
    });
}

TEST_F(TrayScreensTest, PromptInTheTopRightCorner) {
    const CorvelThemePalettes palettes;
    inEveryLookAndLanguage([&](const QString& language, bool dark) {
        Q_UNUSED(palettes);
        // Built anew in every pass and destroyed at its end, with the prompt presented only once
        // the window exists.
        MeetingDetectionPromptWindow prompt(prompts_, *userDefaults_, {}, QIcon(), nullptr);
        // `this->` is needed because the local window named `prompt` hides the fixture's method of
        // the same name.
        prompts_.present(this->prompt(QStringLiteral("Firefox"), MeetingDetectionAppKind::browser));
        prompt.show();
        settle();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The panel's geometry is relative to its window, so it is moved by the window's position
        // to compare it with the screen.
        const QRect panel = prompt.panel()->geometry().translated(prompt.pos());
        // Adds x and width because `QRect::right()` is one less than their sum. On an area 800
        // wide starting at 0, a panel 300 wide must begin at 480: 800 - (480 + 300) = 20.
        EXPECT_EQ(available.x() + available.width() - (panel.x() + panel.width()), 20);
        EXPECT_EQ(panel.y() - available.y(), 20);
        EXPECT_THAT(clippedTextFaults(prompt), IsEmpty());
        EXPECT_THAT(accessibilityFaults(prompt), IsEmpty());
        // The app's tile only decorates: its name is in the text beside it.
        QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(prompt.appIcon());
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->state().invisible);
        EXPECT_TRUE(
            Screenshots::save(prompt, QStringLiteral("menubar"), QStringLiteral("prompt-") + language, dark));
        // Empties the shared prompt list, so that the window of the next pass starts without a
        // prompt.
        prompts_.clear();
    });
}

TEST_F(TrayScreensTest, RecordingAndPromptAtPixelRatioTwo) {
    // Outside a prepared screen run the test only asks for one, 900 by 900 at ratio 2, and
    // returns. The body below runs when `current()` reports such a run.
    if (!OffscreenScreenRun::current()) {
        OffscreenScreenRun::runCurrentTest({{900, 900}, 2});
        return;
    }
    signIn();
    makeViewModel();
    ASSERT_TRUE(start());
    MenuContentView& view = panel();
    levels_.update(0.3F, 0.9F);
    inEveryLookAndLanguage([&](const QString& language, bool dark) {
        checkAndShoot(view, QStringLiteral("recording"), language, dark);
        // The panel is hidden before the prompt window opens, so the two are never pictured
        // together.
        view.hide();
        MeetingDetectionPromptWindow prompt(prompts_, *userDefaults_, {}, QIcon(), nullptr);
        prompts_.present(this->prompt(QStringLiteral("Zoom"), MeetingDetectionAppKind::meeting));
        prompt.show();
        settle();
        EXPECT_TRUE(
            Screenshots::save(prompt, QStringLiteral("menubar"), QStringLiteral("prompt-") + language, dark));
        prompts_.clear();
    });
}
