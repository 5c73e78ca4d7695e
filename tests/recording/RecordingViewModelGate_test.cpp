/*
 * Checks what a recording start does when something stands in its way: the account's plan, a
 * refused permission, a recorder that fails, or another user signing in halfway. The
 * account-change tests park the start at a chosen wait with startHeld(), swap the user there with
 * switchUser(), then move the clock until the start has ended. Afterwards they read the status,
 * the pending meetings, the markers and the scripted recorder to see what was left behind. The
 * later the switch comes, the more there is to undo: at the microphone check nothing exists yet,
 * while a started recorder already has a file to keep.
 */
#include "recording/RecordingViewModelFixture.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

const QString kOtherEmail = QStringLiteral("other@corvel.test");
const QString kOtherPassword = QStringLiteral("other-pass");

class RecordingViewModelGate : public test::RecordingViewModelFixture {
protected:
    QString text(const QString& key) const {
        return LocalizationSupport::localizedString(key, *userDefaults_);
    }

    // A second user the stand-in knows.
    void addOtherUser() {
        // A copy of the standard account, so the first user's entry stays as it was and the two
        // differ in just the three fields set below.
        standin::StandInData::Account other = service_->data().accounts.value(kEmail);
        other.userID = QStringLiteral("user-other");
        other.email = kOtherEmail;
        other.password = kOtherPassword;
        service_->data().accounts.insert(kOtherEmail, other);
    }

    // Another user signs in while the start waits.
    void switchUser() {
        // The sign-out has to come first, so that the sign-in replaces the owner the waiting start
        // began with. The check on the owner proves that the switch took effect before the start
        // is released. A failed ASSERT leaves this helper alone; the calling test runs on.
        test::runSync(model().signOut());
        test::runSync(model().signIn(kOtherEmail, kOtherPassword));
        ASSERT_EQ(recordingOwner(), QStringLiteral("user-other"));
    }

    std::optional<QString> recordingOwner() { return viewModel().recordingOwnerID(); }

    // Runs a start whose wait the test releases by moving the clock, after `whileHeld`.
    template <typename WhileHeld>
    void startHeld(WhileHeld whileHeld) {
        const auto starting = test::startTask(viewModel().startRecording());
        // Also ends when the start is already done, so a start that never waits fails at once on
        // the next line instead of spinning until the timeout.
        ASSERT_TRUE(test::spinUntil([&] { return clock_->sleeperCount() > 0 || starting->done(); }));
        ASSERT_FALSE(starting->done()) << "the start did not wait where it was held";
        whileHeld();
        // Moves the clock in steps of 0.5 rather than in one jump, so a start that waits several
        // times in a row has each wait released in turn. The step sits inside the condition
        // because the start needs the spinning between two steps to go on.
        ASSERT_TRUE(test::spinUntil(
            [&] {
                clock_->advance(0.5);
                return starting->done();
            },
            30000));
    }
};

TEST_F(RecordingViewModelGate, TheAuthorizationDecidesBeforeAnythingIsAsked) {
    struct Case {
        const char* name;
        std::optional<QJsonObject> entitlement; // nothing: nobody signed in
        QString message;
        // Empty for the exceeded quota: that start ends in the error state with a message but
        // without a failure kind.
        std::optional<RecordingStartFailure> failure;
        // Offline, with the plan last confirmed this many days ago.
        std::optional<int> offlineCacheDaysOld;
    };
    // 3600 - 3595 leaves 5 s, so this case shows that a start is turned down before the allowance
    // has quite reached zero.
    QJsonObject used = monthlyEntitlement(3600, 3595);
    const QList<Case> cases{
        {"signed out", std::nullopt, text(QStringLiteral("error_signed_out")), RecordingStartFailure::refused,
         std::nullopt},
        {"quota exceeded", used, QString(), std::nullopt, std::nullopt},
        {"no realtime in the plan", monthlyEntitlement(3600, 0, false),
         text(QStringLiteral("recording_realtime_unavailable_plan")), RecordingStartFailure::refused,
         std::nullopt},
        {"grace of the cached plan expired", standin::StandInData::defaultEntitlement(),
         text(QStringLiteral("account_grace_expired")), RecordingStartFailure::refused, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view model goes before the stores are refilled, and the model and coordinators go
        // before makeViewModel(). The account is thus restored from this case's session and plan,
        // not from what the previous case left in memory.
        viewModel_.reset();
        service_->clearFaults();
        // Dropped in each round so that a plan cached by an earlier case can't decide this one.
        store_->entitlement.reset();
        if (c.entitlement) {
            setServiceEntitlement(*c.entitlement);
            seedStoredSession(3600);
        } else {
            store_->session.reset();
        }
        if (c.offlineCacheDaysOld) {
            seedCachedEntitlement(*c.offlineCacheDaysOld);
            // With the request dropped, the start has just the cached plan to go by, last
            // confirmed 8 days ago in the one case that sets an age.
            service_->scriptFault("GET", QStringLiteral("/v1/me"), standin::StandInFault::drop(), 2);
        }
        model_.reset();
        coordinatorShared_.reset();
        coordinator_.reset();
        makeViewModel(); // the account is still checking: the start waits for its restore
        status_.setStopNotice(RecordingStopNotice{RecordingStopReason::sessionMaximum(10800)});
        // Set back to zero so the count below covers this start alone; zero afterwards means the
        // refusal came before the microphone was asked for.
        microphoneChecks_ = 0;
        EXPECT_FALSE(start());
        EXPECT_EQ(status_.state(), RecordingState::error);
        // An empty message in the table stands for the quota text, which depends on the
        // entitlement and the clock and so is built here from the restored model.
        if (c.message.isEmpty()) {
            ASSERT_TRUE(model().entitlement());
            EXPECT_EQ(status_.errorMessage(),
                      model().entitlement()->quotaLockMessage(*userDefaults_, clock_->now()));
        } else {
            EXPECT_EQ(status_.errorMessage(), c.message);
        }
        EXPECT_EQ(status_.startFailure(), c.failure);
        EXPECT_FALSE(status_.stopNotice()) << "an earlier stop notice is cleared first";
        EXPECT_EQ(microphoneChecks_, 0);
        EXPECT_FALSE(viewModel().isStartingRecording());
    }
}

// The earliest of the three switches. The start is held before a recorder, connection, pending
// meeting or marker exists, so ending it must leave all four empty. It still ends in the error
// state with its own message, but with no failure kind, unlike the refused starts above.
TEST_F(RecordingViewModelGate, AnotherUserDuringTheMicrophoneCheckEndsTheStartWithoutAFile) {
    addOtherUser();
    signIn();
    makeViewModel();
    holdMicrophoneCheck_ = true;
    test::LogCapture logs;
    startHeld([this] { switchUser(); });
    EXPECT_EQ(status_.state(), RecordingState::error);
    EXPECT_EQ(status_.errorMessage(), text(QStringLiteral("recording_start_account_changed")));
    EXPECT_FALSE(status_.startFailure());
    EXPECT_TRUE(script_->factoryTapIDs.isEmpty()) << "no recorder was made";
    EXPECT_EQ(route_->connectionCount(), 0);
    EXPECT_TRUE(pendingMeetings_.rows.isEmpty());
    EXPECT_TRUE(markerStore_.markers().isEmpty());
    EXPECT_EQ(logs.matching(QStringLiteral("recording.start_aborted")).size(), 1);
    EXPECT_FALSE(viewModel().isStartingRecording());
}

TEST_F(RecordingViewModelGate, AnotherUserWhileLiveTranscriptionOpensCancelsIt) {
    addOtherUser();
    signIn();
    makeViewModel();
    // The probe's tap must be there before the start, since its ID is compared afterwards to show
    // that the cancelled start did not take it over.
    ASSERT_TRUE(test::spinUntil([this] { return permissionManager_.permissionTapID() != 0; }))
        << "the probe's tap";
    const uint32_t heldTap = permissionManager_.permissionTapID();
    holdToken_ = true; // the live start waits for its token
    startHeld([this] {
        // One token request shows that the start is held at the live connection and not at some
        // earlier wait.
        ASSERT_EQ(tokenRequests_, 1);
        switchUser();
    });
    EXPECT_EQ(status_.state(), RecordingState::error);
    EXPECT_EQ(status_.errorMessage(), text(QStringLiteral("recording_start_account_changed")));
    EXPECT_FALSE(status_.startFailure());
    EXPECT_TRUE(script_->factoryTapIDs.isEmpty()) << "no recorder was made";
    EXPECT_EQ(permissionManager_.permissionTapID(), heldTap) << "the tap stays with the permission manager";
    // Either no connection was opened or the opened one is closed. The count is tested first so
    // that connection() is not asked for when there is none, and the spinning allows the
    // disconnect to come after the start has ended.
    EXPECT_TRUE(test::spinUntil([this] {
        return route_->connectionCount() == 0 || route_->connection().disconnected;
    })) << "no live session survives";
    EXPECT_FALSE(viewModel().activeRecordingDurationLimit());
    EXPECT_TRUE(pendingMeetings_.rows.isEmpty());
    EXPECT_TRUE(markerStore_.markers().isEmpty());
}

// The latest switch: the recorder is already starting, so its audio is kept and not thrown away.
// The marker carries the first user's ID, which ties the file to the account that began it, while
// the new account gets no pending meeting.
TEST_F(RecordingViewModelGate, AnotherUserWhileTheRecorderStartsKeepsTheFileUnderTheFirstOwner) {
    addOtherUser();
    signIn();
    makeViewModel();
    // The delay makes the recorder's own start wait on the clock, which is where startHeld()
    // catches it.
    script_->startDelay = 1.0;
    test::LogCapture logs;
    startHeld([this] { switchUser(); });
    EXPECT_EQ(status_.state(), RecordingState::error);
    EXPECT_EQ(status_.errorMessage(), text(QStringLiteral("recording_start_account_changed")));
    EXPECT_EQ(script_->stops, 1) << "the recorder that started is stopped";
    EXPECT_TRUE(pendingMeetings_.rows.isEmpty()) << "no pending meeting of the new account";
    EXPECT_FALSE(viewModel().activePendingMeetingID());
    const QList<ActiveRecordingMarker> markers = markerStore_.markers();
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers.constFirst().ownerID, kUserID);
    const QString audio = markers.constFirst().audioPath;
    EXPECT_EQ(QFileInfo(audio).absolutePath(), QDir(recordingsFolder()).absolutePath());
    // The file is named by a UUID, yet not by the meeting ID in the marker, so the path has to be
    // read from the marker and can't be worked out from the meeting.
    EXPECT_FALSE(QUuid::fromString(QFileInfo(audio).completeBaseName()).isNull());
    EXPECT_NE(QFileInfo(audio).completeBaseName(),
              text::uuidText(markers.constFirst().meetingID, text::LetterCase::Lower))
        << "the marker names a meeting of its own";
    // The log names the same meeting and file as the marker, with the bare file name instead of
    // the full path.
    EXPECT_EQ(logs.matching(QStringLiteral("recording.start_abandoned")),
              QStringList{QStringLiteral("recording.start_abandoned reason=account_changed meeting_id=") +
                          text::uuidText(markers.constFirst().meetingID) + QStringLiteral(" file=") +
                          QFileInfo(audio).fileName()});
}

TEST_F(RecordingViewModelGate, ARecorderThatFailsToStartLeavesNothingRunning) {
    signIn();
    makeViewModel();
    script_->failStart = true;
    EXPECT_FALSE(start());
    EXPECT_EQ(status_.state(), RecordingState::error);
    EXPECT_EQ(status_.startFailure(), RecordingStartFailure::refused);
    // The message is a format with "%@" where the detail goes. section() takes the part before the
    // first "%@", so the test holds whatever detail the recorder reports.
    EXPECT_TRUE(status_.errorMessage()->startsWith(
        text(QStringLiteral("recording_start_failed")).section(QStringLiteral("%@"), 0, 0)));
    EXPECT_TRUE(test::spinUntil(
        [this] { return route_->connectionCount() == 0 || route_->connection().disconnected; }));
    EXPECT_FALSE(viewModel().activeRecordingDurationLimit());

    // The microphone refused: the capture check is not reached.
    script_->failStart = false;
    microphoneGranted_ = false;
    EXPECT_FALSE(start());
    EXPECT_EQ(status_.startFailure(), RecordingStartFailure::microphoneDenied);
    EXPECT_FALSE(permissionManager_.hasMicrophonePermission());

    // With the microphone granted again, the missing capture permission is what decides. The
    // launch test below sets the same flag to false while the probe still runs, and there the
    // start succeeds.
    microphoneGranted_ = true;
    permissionStatus_.setHasAudioCapturePermission(false);
    EXPECT_FALSE(start());
    EXPECT_EQ(status_.startFailure(), RecordingStartFailure::capturePermissionMissing);
}

TEST_F(RecordingViewModelGate, AStartRightAfterLaunchWaitsForTheCaptureProbe) {
    signIn();
    makeViewModel();
    // As at launch: the view model has asked the sound server, which has not answered yet.
    permissionStatus_.setHasAudioCapturePermission(false);
    // Without a running probe, the false flag would count as a plain refusal and the test would
    // say nothing about waiting.
    ASSERT_TRUE(permissionManager_.isProbingAudioCapture());
    EXPECT_TRUE(start()) << status_.errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(status_.startFailure(), std::nullopt);
    EXPECT_TRUE(permissionStatus_.hasAudioCapturePermission());
}

} // namespace
} // namespace corvel
