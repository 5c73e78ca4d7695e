/*
 * Drives the tray panel with clicks, keys and model changes, and checks what it shows and what it
 * passes on. Most tests sign in, take the panel, change a model and read the widgets at once;
 * where an effect is deferred, such as a recording start or the opening of the window, they run
 * the event loop with settle() or spinUntil(). A press is proved by its trace: a new request id in
 * the window model, a counter, a logged line or a recorded URL. The clock stands still unless a
 * test advances it, which matters most when a recording stops.
 */
#include "TrayPanelFixture.h"
#include "ui/NoticeBannerLook.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelStatusPill.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/design/TransientNoticeBanner.h"
#include "ui/menubar/AccountPreflightView.h"
#include "ui/menubar/AudioLevelRow.h"
#include "ui/menubar/CapturePermissionWarning.h"
#include "ui/menubar/LevelMeterBar.h"
#include "ui/menubar/MeetingDetectedMenuBanner.h"
#include "ui/menubar/MeetingEndedMenuBanner.h"
#include "ui/menubar/MenuItemButton.h"
#include "ui/menubar/MenuReconnectingLine.h"
#include "ui/menubar/MenuRecordButton.h"
#include "ui/menubar/MicrophoneMutePill.h"
#include "ui/menubar/RecordingErrorMenuBanner.h"
#include "ui/menubar/RecordingLevelsView.h"
#include "ui/menubar/SignedOutMenu.h"
#include "ui/menubar/UpdateAdvisoryMenuBanner.h"
#include "ui/menubar/UpdateRequiredMenu.h"
#include "ui/shared/RecordingStopNoticeBanner.h"

#include "api/APIError.h"
#include "foundation/AppTelemetry.h"
#include "foundation/LocalizationSupport.h"
#include "recording/RecordingStopNotice.h"
#include "recording/TransientNotice.h"
#include "support/LogCapture.h"
#include "support/Screenshots.h"
#include "ui/design/CorvelThemePalettes.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace corvel;
using corvel::test::runSync;
using corvel::test::spinUntil;
using corvel::test::TrayPanelFixture;
using Item = SignedInMenuItem;

namespace {

class TrayPanelTest : public TrayPanelFixture {
protected:
    // Shows the panel as the active window, so its keyboard shortcuts apply.
    MenuContentView& shownPanel() {
        MenuContentView& view = panel();
        view.show();
        view.activateWindow();
        // activateWindow() only asks the window system. Setting the active window in the
        // application spares the test from waiting for an answer that may not come.
        QApplication::setActiveWindow(&view);
        settle();
        return view;
    }

    // Waits for the `count`th start to end: refused at the microphone check, so the panel stays
    // ready to start.
    bool startsRefused(int count) {
        // The count is the total since the test began, compared for equality, so one start too
        // many fails as well. The error state alone would not do: after startsRefused(1) it is
        // still set when the second start begins, and only the count of 2 tells them apart. The
        // starting flag makes sure that start has also finished.
        return spinUntil([this, count] {
            return microphoneChecks_ == count && !viewModel().isStartingRecording() &&
                   status_.state() == RecordingState::error;
        });
    }
};

} // namespace

TEST_F(TrayPanelTest, SignedInIdlePanelOffersRecordingTheAllowanceAndTheNotes) {
    signIn();
    MenuContentView& view = panel();
    EXPECT_EQ(view.width(), MenuContentView::kWidth);
    EXPECT_EQ(view.menuKind(), MenuKind::signedIn);
    // The panel is never shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() asks whether the child would appear with the panel, and isHidden() whether it
    // was hidden itself.
    EXPECT_FALSE(view.statusPill()->isVisibleTo(&view));
    EXPECT_EQ(view.recordButton()->text(), QStringLiteral("Start recording"));
    EXPECT_TRUE(view.recordButton()->isEnabled());
    EXPECT_FALSE(view.recordButton()->showsStopIcon());
    // The stand-in's plan has a daily limit that binds before the month.
    EXPECT_EQ(view.accountPreflight()->kind(), AccountPreflightKind::remainingTime);
    EXPECT_TRUE(view.accountPreflight()->remainingText()->text().endsWith(QStringLiteral("left today")));
    EXPECT_FALSE(view.item(Item::notesSection)->isHidden());
    EXPECT_TRUE(view.item(Item::recordingSection)->isHidden());
    EXPECT_TRUE(view.lastNoteRow()->isHidden());

    // The row drops the folder and the .md ending and shortens the rest: here 27 characters and an
    // ellipsis remain, while the tooltip keeps the full name.
    status_.setLastTranscriptPath(QStringLiteral("/notes/Quarterly planning with the whole team.md"));
    EXPECT_FALSE(view.lastNoteRow()->isHidden());
    EXPECT_EQ(view.lastNoteRow()->text(), QStringLiteral("Quarterly planning with the…"));
    EXPECT_EQ(view.lastNoteRow()->toolTip(), QStringLiteral("Quarterly planning with the whole team"));

    // One active transcription brings up the section, and the phase supplies the wording of its
    // row.
    status_.setActiveTranscriptionCount(1);
    status_.setBackgroundProcessingPhase(BackgroundProcessingPhase::awaitingServerNote);
    EXPECT_FALSE(view.item(Item::processingSection)->isHidden());
    EXPECT_EQ(view.processingRow()->text(), QStringLiteral("Finalizing transcript…"));

    // While idle, a missing capture permission disables the button. The next test checks that a
    // running recording can still be stopped without it.
    permissionStatus_.setHasAudioCapturePermission(false);
    EXPECT_FALSE(view.item(Item::capturePermissionWarning)->isHidden());
    EXPECT_FALSE(view.recordButton()->isEnabled());
}

TEST_F(TrayPanelTest, RecordingShowsThePillTheMetersAndTheLiveMeetingRow) {
    signIn();
    MenuContentView& view = panel();
    ASSERT_TRUE(start());
    EXPECT_TRUE(view.statusPill()->isVisibleTo(&view));
    // Only the start of the title is compared, because the seconds are not fixed here: "Recording
    // 0:0" fits 0:00 to 0:09.
    EXPECT_TRUE(view.statusPill()->title().startsWith(QStringLiteral("Recording 0:0")));
    EXPECT_EQ(view.recordButton()->text(), QStringLiteral("Stop recording"));
    EXPECT_TRUE(view.recordButton()->showsStopIcon());
    EXPECT_EQ(view.recordButton()->accessibleDescription(),
              QStringLiteral("Stops the recording and prepares your notes"));
    EXPECT_FALSE(view.item(Item::recordingSection)->isHidden());
    // The allowance and the notes make way for the recording section while a recording runs.
    EXPECT_TRUE(view.item(Item::accountPreflight)->isHidden());
    EXPECT_TRUE(view.item(Item::notesSection)->isHidden());

    // Losing the capture permission or the allowance mid-recording leaves the stop control enabled.
    permissionStatus_.setHasAudioCapturePermission(false);
    EXPECT_TRUE(view.recordButton()->isEnabled());

    // With a countdown the pill shows what is left: 600 s less 5 s is 595 s, so 9:55, preceded by
    // a true minus sign (U+2212) and not a hyphen.
    timer_.startCountdown(600);
    timer_.update(5);
    EXPECT_EQ(view.statusPill()->title(), QStringLiteral("Recording \u22129:55"));
}

TEST_F(TrayPanelTest, SpaceTogglesOnceWhateverButtonHasTheFocus) {
    signIn();
    MenuContentView& view = shownPanel();
    // A refused microphone ends each start in the error state, from which the panel can start
    // again. The same key can thus be tried repeatedly without a recording running.
    microphoneGranted_ = false;
    // Each toggle of the view model logs its line before it starts anything.
    const corvel::test::LogCapture log;
    // Counting log lines rather than recordings also catches a second toggle that would have been
    // swallowed while the first start was under way.
    const auto toggles = [&log] {
        return log.matching(QStringLiteral("Toggle recording - current state: ")).size();
    };

    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(toggles(), 1);
    ASSERT_TRUE(startsRefused(1));
    // With the focus on the record button, one key press could count twice: once as the button's
    // own Space and once as the panel's shortcut. A total of 2 after two presses shows that it
    // counts once.
    view.recordButton()->setFocus();
    QTest::keyClick(view.recordButton(), Qt::Key_Space);
    EXPECT_EQ(toggles(), 2);
    ASSERT_TRUE(startsRefused(2));

    // Another focused button takes Space itself.
    view.settingsRow()->setFocus();
    // The row publishes a new destination request when pressed, so a changed id proves that Space
    // reached it, and the unchanged total that the shortcut stayed quiet.
    const QUuid before = windowModel_.destinationRequestID();
    QTest::keyClick(view.settingsRow(), Qt::Key_Space);
    EXPECT_EQ(toggles(), 2);
    EXPECT_NE(windowModel_.destinationRequestID(), before);

    // A disabled record button ignores Space.
    permissionStatus_.setHasAudioCapturePermission(false);
    // The focus has to leave the settings row first, or that row would take the key and the
    // disabled record button would not be tested.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(toggles(), 2);
}

TEST_F(TrayPanelTest, AStartOpensTheWindowATurnLaterAndAStopDoesNot) {
    signIn();
    MenuContentView& view = panel();
    const QUuid selection = windowModel_.selectionRequestID();
    // The click publishes the selection request at once but leaves the opening for a later turn,
    // so the counter must still be 0 straight after it.
    QTest::mouseClick(view.recordButton(), Qt::LeftButton);
    EXPECT_NE(windowModel_.selectionRequestID(), selection);
    EXPECT_EQ(windowOpenings_, 0);
    ASSERT_TRUE(spinUntil([&] { return status_.state() == RecordingState::recording; }, 60000));
    settle();
    EXPECT_EQ(windowOpenings_, 1);

    QTest::mouseClick(view.recordButton(), Qt::LeftButton);
    // Waits measured on the manual clock pass only when the test moves it, so each poll of the
    // stop advances it by 0.05 s.
    ASSERT_TRUE(spinUntil(
        [&] {
            clock_->advance(0.05);
            return status_.state() != RecordingState::recording;
        },
        60000));
    // An opening wrongly deferred by the stop would arrive in these turns, so the counter is read
    // after them.
    settle();
    EXPECT_EQ(windowOpenings_, 1);
}

TEST_F(TrayPanelTest, RowsLeaveTheirRequestThenOpenTheWindow) {
    signIn();
    makeViewModel();
    ASSERT_TRUE(start());
    // The live row selects a meeting by the id the view model gives the running recording. The
    // model seeded below holds a meeting with that same id, and has to exist before panel() or the
    // fixture would make one of its own.
    const std::optional<QUuid> meeting = viewModel().activePendingMeetingID();
    ASSERT_TRUE(meeting.has_value());
    PendingMeeting pending;
    pending.id = *meeting;
    pendingMeetingsModel_ =
        std::make_unique<PendingMeetingsModel>(*clock_, *userDefaults_, QList<PendingMeeting>{pending});
    MenuContentView& view = panel();

    // The order is the point here: the selection is made inside the click, so the window finds it
    // ready when it opens a turn later.
    view.liveMeetingRow()->click();
    EXPECT_EQ(pendingMeetingsModel_->selectedMeetingID(), meeting);
    EXPECT_EQ(windowOpenings_, 0);
    settle();
    EXPECT_EQ(windowOpenings_, 1);

    view.settingsRow()->click();
    EXPECT_EQ(windowModel_.consumePendingDestination(), MeetingNotesDestination::Settings);
    settle();
    EXPECT_EQ(windowOpenings_, 2);

    stop();
    status_.setLastTranscriptPath(QStringLiteral("/notes/Standup.md"));
    view.lastNoteRow()->click();
    EXPECT_EQ(windowModel_.consumePendingSelection(std::nullopt, true), QStringLiteral("/notes/Standup.md"));
    settle();
    EXPECT_EQ(windowOpenings_, 3);

    // Quitting is not deferred: the counter is read without a turn of the event loop in between.
    view.quitRow()->click();
    EXPECT_EQ(quits_, 1);
}

// "Open", the processing row and a start from the panel open the window on no note: the request they
// leave selects nothing, so the window stays on the page, meeting or list it shows.
TEST_F(TrayPanelTest, TheRowsWithoutANoteAskTheWindowToSelectNothing) {
    signIn();
    MenuContentView& view = panel();
    struct Case {
        const char* name;
        std::function<void()> press;
    };
    // Recording comes last because it changes the panel: the notes section is hidden and the
    // button turns into a stop button. No transcription runs for the processing row, but click()
    // presses a button without needing it on screen.
    const QList<Case> cases{
        {"open", [&] { view.notesRow()->click(); }},
        {"processing", [&] { view.processingRow()->click(); }},
        {"record", [&] { QTest::mouseClick(view.recordButton(), Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        // Each round first leaves a request that does name a note. A press that published nothing
        // would keep the id and hand back /notes/earlier.md, so both checks below would fail.
        windowModel_.requestSelection(QStringLiteral("/notes/earlier.md"), false, std::nullopt);
        const QUuid before = windowModel_.selectionRequestID();
        c.press();
        EXPECT_NE(windowModel_.selectionRequestID(), before) << c.name << ": a request is published";
        EXPECT_EQ(windowModel_.consumePendingSelection(std::nullopt, true), std::nullopt)
            << c.name << ": it replaces the earlier one and names no note";
    }
    ASSERT_TRUE(spinUntil([&] { return status_.state() == RecordingState::recording; }, 60000));
    // The openings are deferred, so they are counted together after the loop: three presses, three
    // openings.
    settle();
    EXPECT_EQ(windowOpenings_, 3);
}

TEST_F(TrayPanelTest, StopNoticeDismissalWithdrawsItsNoticeAndANewRecordingStarts) {
    signIn();
    MenuContentView& view = panel();
    // Setting the notice on the status is enough to show the banner; the test does not touch the
    // notice centre itself.
    status_.setStopNotice(RecordingStopNotice{RecordingStopReason::sessionMaximum(7200)});
    ASSERT_FALSE(view.item(Item::stopNotice)->isHidden());
    ASSERT_NE(view.stopNoticeBanner(), nullptr);

    view.stopNoticeBanner()->dismissButton()->click();
    // Dismissing has to clear two places, the status and the notice delivered to the menu bar. If
    // either were left, the panel would still have a stop notice to show.
    EXPECT_FALSE(status_.stopNotice().has_value());
    EXPECT_FALSE(MenuContentRules::menuNotice(notices_.deliveredNotices(AppNoticeDeliveryChannel::menuBar),
                                              AppNoticeCategory::recordingStopped));
    EXPECT_TRUE(view.item(Item::stopNotice)->isHidden());

    status_.setStopNotice(RecordingStopNotice{RecordingStopReason::sessionMaximum(7200)});
    // The banner is fetched and checked again for the second notice rather than kept from the
    // first, which has been dismissed.
    ASSERT_NE(view.stopNoticeBanner(), nullptr);
    view.stopNoticeBanner()->startNewRecordingButton()->click();
    ASSERT_TRUE(spinUntil([&] { return status_.state() == RecordingState::recording; }, 60000));
}

// The recording's short notice in the panel, as a recording too short to keep leaves it: the symbol
// stands beside the first line of its text in both looks, and a reader walking the panel meets the
// notice itself with its text.
TEST_F(TrayPanelTest, TheRecordingsShortNoticeStandsBesideItsSymbolAndIsReadAsItsText) {
    signIn();
    MenuContentView& view = shownPanel();
    const QString message =
        LocalizationSupport::localizedString(QStringLiteral("recording_discarded_too_short"), *userDefaults_);
    status_.setTransientNotice(TransientNotice::info(message));
    settle();
    ASSERT_FALSE(view.item(Item::transientNotice)->isHidden());
    TransientNoticeBanner* const banner = view.transientNoticeBanner();
    const CorvelThemePalettes palettes;
    // The palette belongs to the whole application, so it is saved here and restored after the
    // loop; otherwise later tests would run in the dark look.
    const QPalette saved = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(palettes.palette(dark));
        settle();
        // The list lives outside the lambda so that, if the wait runs out, the failure message
        // names the faults found last.
        QStringList faults;
        // The layout may settle some turns after the palette changes, so the look is polled
        // instead of checked once.
        EXPECT_TRUE(spinUntil([&] {
            faults = test::noticeBannerLookFaults(*banner);
            return faults.isEmpty();
        })) << faults.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(test::Screenshots::save(view, QStringLiteral("menubar"),
                                            QStringLiteral("recording-notice"), dark));
    }
    QApplication::setPalette(saved);

    // The search starts at the panel's own accessible node and goes by name, as a reader would
    // come upon the notice, not by a pointer the test already holds.
    QAccessibleInterface* const notice =
        test::accessibleNamed(QAccessible::queryAccessibleInterface(&view), message);
    ASSERT_NE(notice, nullptr) << "a reader walking the panel does not meet the notice";
    // The node must be the banner itself with no children. With its label or symbol exposed below
    // it, a reader could meet the same notice more than once.
    EXPECT_EQ(notice->object(), banner);
    EXPECT_EQ(notice->role(), QAccessible::StaticText);
    EXPECT_EQ(notice->childCount(), 0);
}

TEST_F(TrayPanelTest, MeetingDetectedBannerReachesTheControllerAndTheViewModel) {
    signIn();
    MenuContentView& view = panel();
    prompts_.present(prompt(QStringLiteral("Zoom")));
    ASSERT_FALSE(view.item(Item::meetingDetectedBanner)->isHidden());
    // The expected subtitle comes from a second prompt for the same app, so the wording is not
    // repeated here.
    EXPECT_EQ(view.meetingDetectedBanner()->subtitle()->text(), prompt().subtitle(*userDefaults_));
    EXPECT_EQ(view.meetingDetectedBanner()->disableAppAction()->text(),
              QStringLiteral("Stop detecting Zoom"));

    view.meetingDetectedBanner()->notNowButton()->click();
    EXPECT_FALSE(prompts_.activePrompt().has_value());
    EXPECT_TRUE(view.item(Item::meetingDetectedBanner)->isHidden());

    // Each answer clears the active prompt, so every step presents a new one. The prompts differ
    // in name only, since prompt() keeps one app id.
    prompts_.present(prompt(QStringLiteral("Slack")));
    view.meetingDetectedBanner()->disableAppAction()->trigger();
    EXPECT_FALSE(prompts_.activePrompt().has_value());

    prompts_.present(prompt(QStringLiteral("Teams")));
    // Starting from the banner leaves a selection request for the window just as the record button
    // does, so the id is noted before the click.
    const QUuid selection = windowModel_.selectionRequestID();
    view.meetingDetectedBanner()->startButton()->click();
    EXPECT_NE(windowModel_.selectionRequestID(), selection);
    ASSERT_TRUE(spinUntil([&] { return status_.state() == RecordingState::recording; }, 60000));
    // The first two answers show in the prompt model itself. The start goes through the view
    // model, whose request to clear the prompt is recorded in detection_.
    EXPECT_TRUE(detection_.calls.contains(QStringLiteral("clearPrompt")));
}

TEST_F(TrayPanelTest, ErrorBannerButtonsFollowTheErrorAndReachTheViewModel) {
    signIn();
    MenuContentView& view = panel();
    RecordingError error;
    error.message = QStringLiteral("The recording could not be saved.");
    error.recoverySuggestion = QStringLiteral("Choose another folder.");
    error.canRetry = true;
    error.recoveryAction = RecoveryAction::openRecordingsFolder();
    // The error and its message are two separate values of the status; the banner is checked only
    // after both are set.
    status_.setRecordingError(error);
    status_.setErrorMessage(error.message);
    ASSERT_FALSE(view.item(Item::errorBanner)->isHidden());
    RecordingErrorMenuBanner* banner = view.errorBanner();
    EXPECT_FALSE(banner->suggestion()->isHidden());
    EXPECT_FALSE(banner->recoveryButton()->isHidden());
    EXPECT_FALSE(banner->retryButton()->isHidden());
    EXPECT_EQ(banner->dismissButton()->accessibleDescription(), QStringLiteral("Hides this error"));

    // The error's recovery action is to open the recordings folder. The view model's request is
    // recorded in openedFolders_, so one entry means that one click asked once.
    banner->recoveryButton()->click();
    EXPECT_EQ(openedFolders_.size(), 1);

    banner->dismissButton()->click();
    EXPECT_FALSE(status_.errorMessage().has_value());
    EXPECT_TRUE(view.item(Item::errorBanner)->isHidden());

    // Neither recovery nor retry: dismiss alone.
    status_.setRecordingError(RecordingError{});
    status_.setErrorMessage(QStringLiteral("Something failed."));
    EXPECT_TRUE(banner->recoveryButton()->isHidden());
    EXPECT_TRUE(banner->retryButton()->isHidden());
    EXPECT_TRUE(banner->suggestion()->isHidden());
    EXPECT_FALSE(banner->dismissButton()->isHidden());
}

TEST_F(TrayPanelTest, MeetingEndedBannerKeepsOrStopsTheRecording) {
    signIn();
    MenuContentView& view = panel();
    const MeetingEndedReminder reminder{prompt().app, clock_->now(), 600};
    // The reminder is presented before any recording runs and must stay out of sight. The start
    // alone then brings it up, without a second present().
    reminders_.present(reminder);
    EXPECT_TRUE(view.item(Item::meetingEndedBanner)->isHidden()); // not while idle
    ASSERT_TRUE(start());
    ASSERT_FALSE(view.item(Item::meetingEndedBanner)->isHidden());
    EXPECT_EQ(view.meetingEndedBanner()->title()->text(), reminder.title(*userDefaults_));

    // Keeping the recording only asks detection to clear the reminder, so the recording goes on
    // and the stop button can be tried next.
    view.meetingEndedBanner()->keepButton()->click();
    EXPECT_TRUE(detection_.calls.contains(QStringLiteral("clearReminder")));

    view.meetingEndedBanner()->stopButton()->click();
    ASSERT_TRUE(spinUntil(
        [&] {
            clock_->advance(0.05);
            return status_.state() != RecordingState::recording;
        },
        60000));
}

TEST_F(TrayPanelTest, MetersFollowTheLevelsAndTheMicrophoneMute) {
    signIn();
    MenuContentView& view = panel();
    ASSERT_TRUE(start());
    RecordingLevelsView* levels = view.levelsView();
    // The first value is the system audio and the second the microphone. Different numbers reveal
    // meters that were swapped.
    levels_.update(0.5F, 0.75F);
    EXPECT_FLOAT_EQ(levels->systemRow()->meter()->level(), 0.5F);
    LevelMeterBar* microphone = levels->microphoneRow()->meter();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(microphone);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::ProgressBar);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Microphone level"));
    // A reader gets whole percentages rather than the fraction the meter stores: 0.75 is read as
    // "75 percent", and the numeric value is 75.
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("75 percent"));
    ASSERT_NE(node->valueInterface(), nullptr);
    EXPECT_EQ(node->valueInterface()->currentValue().toInt(), 75);
    EXPECT_EQ(node->childCount(), 0);
    // Only the microphone can be muted from here, so the system row has no pill and returns null.
    EXPECT_EQ(levels->systemRow()->pill(), nullptr);

    MicrophoneMutePill* pill = levels->microphoneRow()->pill();
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), QStringLiteral("Mute"));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Mute microphone"));
    // The two texts answer different questions. The visible one tells the state, "Muted", while
    // the accessible name tells what the next press does, "Unmute microphone".
    pill->click();
    EXPECT_TRUE(mute_.snapshot().microphoneMuted);
    EXPECT_EQ(pill->text(), QStringLiteral("Muted"));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Unmute microphone"));
    EXPECT_TRUE(pill->isMutedLook());
}

TEST_F(TrayPanelTest, ReconnectingLineShowsAfter30SecondsOfOneReconnect) {
    signIn();
    MenuContentView& view = panel();
    MenuReconnectingLine* line = view.reconnectingLine();
    // The line checks the time only during a reconnect, so nothing runs before one begins or after
    // it ends.
    EXPECT_FALSE(line->isChecking());
    ASSERT_TRUE(start());

    struct Case {
        double seconds;
        bool shows;
    };
    // The two cases lie on either side of the 30 s limit: 29 s keeps the line hidden and 40 s
    // shows it. Each round starts its own reconnect at the current clock time, so the 29 s of the
    // first are not carried into the second.
    for (const Case& test : {Case{29, false}, Case{40, true}}) {
        SCOPED_TRACE(test.seconds);
        transcript_.setReconnecting(clock_->now());
        EXPECT_TRUE(line->isChecking());
        clock_->advance(test.seconds);
        // Moving the manual clock does not trigger the periodic check, so the test runs it
        // directly.
        line->evaluate();
        EXPECT_EQ(!line->isHidden(), test.shows);
        transcript_.setResumed();
        EXPECT_TRUE(line->isHidden());
        EXPECT_FALSE(line->isChecking());
    }
}

TEST_F(TrayPanelTest, QuotaBlockOffersThePlansPageOnAFreeMonthlyPlan) {
    AppTelemetry::shared().configure(true);
    // The client may already hold events, so the test compares with a count taken before. As it is
    // taken ahead of the sign-in, exactly one more means that only the click on the plans button
    // added an event.
    const qsizetype eventsBefore = telemetry_.client().events.size();
    // 3600 of 3600 seconds leaves nothing for the month. The plan and the upgrade address are
    // added before signIn(), so the panel finds the finished entitlement when it is built.
    QJsonObject usedUp = monthlyEntitlement(3600, 3600);
    usedUp.insert(QStringLiteral("plan"), QStringLiteral("free"));
    usedUp.insert(QStringLiteral("upgrade_url"), QStringLiteral("https://corvel.test/pricing"));
    signIn(usedUp);
    MenuContentView& view = panel();
    EXPECT_FALSE(view.recordButton()->isEnabled());
    // The disabled button carries the reason as its text, in place of "Start recording".
    EXPECT_EQ(view.recordButton()->text(),
              QStringLiteral("You have used all recording time of your plan for this month."));
    AccountPreflightView* preflight = view.accountPreflight();
    EXPECT_EQ(preflight->kind(), AccountPreflightKind::quotaBlock);
    ASSERT_FALSE(preflight->upgradeButton()->isHidden());
    preflight->upgradeButton()->click();
    EXPECT_EQ(opener_.opened, QList<QUrl>{QUrl(QStringLiteral("https://corvel.test/pricing"))});
    ASSERT_EQ(telemetry_.client().events.size(), eventsBefore + 1);
    EXPECT_EQ(telemetry_.client().events.last().name, QStringLiteral("plans_opened"));
}

TEST_F(TrayPanelTest, UpdateRequiredMenuInstallsOrOpensTheDownloadPage) {
    signIn();
    MenuContentView& view = panel();
    // The refusal arrives while the signed-in menu is already up, so the existing panel has to
    // switch menus by itself.
    model().recordUpgradeRefusal(
        APIError::upgradeRequired(QStringLiteral("9.0"), QUrl(QStringLiteral("https://corvel.test/download")),
                                  QStringLiteral("too old")));
    ASSERT_EQ(view.menuKind(), MenuKind::updateRequired);
    EXPECT_FALSE(view.updateRequiredMenu()->isHidden());
    EXPECT_TRUE(view.signedInMenu()->isHidden());
    ASSERT_FALSE(view.updateRequiredMenu()->installButton()->isHidden());
    view.updateRequiredMenu()->installButton()->click();
    // The backend pointer is null until the updater has made its backend, so it is checked before
    // use.
    ASSERT_NE(updaterBackend_, nullptr);
    EXPECT_EQ(updaterBackend_->userChecks, 1);
    view.updateRequiredMenu()->downloadButton()->click();
    // The address opened is the one that came with the refusal, and it goes to the recording
    // opener instead of a browser.
    EXPECT_EQ(opener_.opened, QList<QUrl>{QUrl(QStringLiteral("https://corvel.test/download"))});
    view.updateRequiredMenu()->quitRow()->click();
    EXPECT_EQ(quits_, 1);
}

TEST_F(TrayPanelTest, SignedOutMenuShowsTheReasonAndOpensTheWindowToSignIn) {
    // The saved session, the cached entitlement and the refusal must be in place before start(),
    // which finds the session and has its refresh turned down. That leaves an account signed out
    // with a reason, unlike one that never signed in.
    seedStoredSession(10);
    seedCachedEntitlement();
    refuseNextRefresh();
    makeViewModel();
    runSync(model().start());
    // The refusal may be handled after start() has returned, so the test waits for the status
    // before it builds the panel.
    ASSERT_TRUE(spinUntil([&] { return model().status().kind() == AccountModel::Status::Kind::signedOut; }));
    MenuContentView& view = panel();
    ASSERT_EQ(view.menuKind(), MenuKind::signedOut);
    SignedOutMenu* menu = view.signedOutMenu();
    // The label sits in a container that is hidden as a whole, and isHidden() on the label would
    // not notice that, so its parent is asked.
    ASSERT_FALSE(menu->reason()->parentWidget()->isHidden());
    EXPECT_EQ(menu->reason()->text(), model().invalidationMessage());
    // Plain text keeps Qt from reading the message as markup: a "<" in it appears as typed.
    EXPECT_EQ(menu->reason()->textFormat(), Qt::PlainText);
    menu->signInButton()->click();
    settle();
    EXPECT_EQ(windowOpenings_, 1);
}

// One row of the parameterised test. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores. The message is a localisation key and not the text itself. The
// menu is both the expected result and the switch that decides whether the test signs in.
struct KeychainCase {
    const char* name;
    KeychainBackend::Availability availability;
    const char* message;
    MenuKind menu;
};

class TrayPanelKeychainTest : public TrayPanelFixture, public ::testing::WithParamInterface<KeychainCase> {};

// A sign-in the keychain will not keep is told in the panel, where the user looks for the account's
// state, and kept in the inbox. Before, its notice went to the menu-bar channel alone, which the panel
// shows only for update advisories and recording notices: the user learnt nothing and was signed out
// at the next start.
TEST_P(TrayPanelKeychainTest, ASignInTheKeychainWillNotKeepIsToldInThePanelAndTheInbox) {
    const KeychainCase& c = GetParam();
    // The store has to misbehave before start(), because the account meets the locked keychain
    // there. In the other case the failure comes only when the sign-in tries to save.
    store_->failWrites = true;
    store_->availability = c.availability;
    runSync(model().start());
    if (c.menu == MenuKind::signedIn) {
        runSync(model().signIn(kEmail, QStringLiteral("corvel-demo")));
    }
    MenuContentView& view = panel();
    settle();
    ASSERT_EQ(view.menuKind(), c.menu);
    const QString expected =
        LocalizationSupport::localizedString(QString::fromLatin1(c.message), *userDefaults_);
    // The same kind of trouble is told in two places: as a short notice while the user is signed
    // in, and as the reason in the signed-out menu when the keychain was locked at the start.
    if (c.menu == MenuKind::signedIn) {
        EXPECT_FALSE(view.item(Item::transientNotice)->isHidden());
        EXPECT_EQ(view.transientNoticeBanner()->message()->text(), expected);
        EXPECT_EQ(view.transientNoticeBanner()->accessibleName(), expected);
    } else {
        EXPECT_FALSE(view.signedOutMenu()->reason()->parentWidget()->isHidden());
        EXPECT_EQ(view.signedOutMenu()->reason()->text(), expected);
    }
    QStringList inbox;
    for (const AppNotice& notice : notices_.inboxNotices()) {
        inbox.append(notice.message);
    }
    // Comparing the whole list also catches a notice filed twice or a second one beside it.
    EXPECT_EQ(inbox, QStringList{expected});
}

// The last argument names each case after its row, so a failure reads WriteRefused or
// LockedAtStart instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Keychains, TrayPanelKeychainTest,
    ::testing::Values(KeychainCase{"WriteRefused", KeychainBackend::Availability::available,
                                   "account_keychain_write_failed_message", MenuKind::signedIn},
                      KeychainCase{"LockedAtStart", KeychainBackend::Availability::locked,
                                   "account_keychain_locked_message", MenuKind::signedOut}),
    [](const ::testing::TestParamInfo<KeychainCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(TrayPanelTest, EscapeAsksTheHostToClose) {
    signIn();
    MenuContentView& view = shownPanel();
    int closes = 0;
    // The panel does not close itself: it emits a signal and leaves the closing to its host. The
    // counter shows that one key press asks exactly once.
    QObject::connect(&view, &MenuContentView::closeRequested, [&] { ++closes; });
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(TrayPanelTest, TabRunsThroughBannerButtonsRecordButtonPillAndRows) {
    signIn();
    makeViewModel();
    ASSERT_TRUE(start());
    MenuContentView& view = shownPanel();
    const MeetingEndedReminder reminder{prompt().app, clock_->now(), 600};
    // The reminder's banner shows only during a recording, so the recording is started first. Its
    // two buttons then join the tab order ahead of the record button.
    reminders_.present(reminder);
    settle();

    // The order follows the panel from top to bottom. The allowance and notes sections are hidden
    // while recording, so Tab must pass over their controls.
    const QList<QWidget*> expected{view.meetingEndedBanner()->stopButton(),
                                   view.meetingEndedBanner()->keepButton(),
                                   view.recordButton(),
                                   view.levelsView()->microphoneRow()->pill(),
                                   view.liveMeetingRow(),
                                   view.settingsRow(),
                                   view.quitRow()};
    expected.first()->setFocus();
    QList<QWidget*> visited{QApplication::focusWidget()};
    // Seven controls take six Tabs, as the first one gets the focus by hand. Each key goes to
    // whatever has the focus by then, so a stuck or skipped step shows in the list of visited
    // widgets.
    for (int step = 1; step < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, expected);

    // Return presses the focused row.
    view.settingsRow()->setFocus();
    // As with Space, a new destination request id is the proof that the row was pressed.
    const QUuid before = windowModel_.destinationRequestID();
    QTest::keyClick(view.settingsRow(), Qt::Key_Return);
    EXPECT_NE(windowModel_.destinationRequestID(), before);
}
