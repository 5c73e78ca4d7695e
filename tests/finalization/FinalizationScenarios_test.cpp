#include "FinalizationFixture.h"

#include "finalization/LocalAudioRelease.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>

namespace corvel {
namespace {

using test::readFile;
using test::upper;

class FinalizationScenarioTest : public test::FinalizationFixture {
protected:
    std::optional<PendingMeeting> meeting(const QUuid& id) const { return pending_.meeting(id); }
};

TEST_F(FinalizationScenarioTest, AStoppedRecordingSettlesOnItsNoteAndLeavesNothingBehind) {
    startNotifications();
    makeFinalizer();
    const QUuid meetingID = makeRecording(48000, owner());
    const QString copy = LocalAudioRelease::sixteenKCopyPath(audioPath_);
    test::writeFile(copy, "copy");
    scriptStatuses(
        {status(QStringLiteral("pending")), with(fullyStored(QStringLiteral("ready"), 96000),
                                                 {{QStringLiteral("note_id"), QStringLiteral("note-1")}})});
    addServiceNote(QStringLiteral("note-1"));
    test::LogCapture log;

    test::runSync(viewModel().finishRecording(session_, meetingID, liveResult()));
    ASSERT_TRUE(meeting(meetingID));
    EXPECT_EQ(meeting(meetingID)->state, PendingMeetingState::awaitingServerNote);
    EXPECT_EQ(meeting(meetingID)->transcriptContent->transcript, QStringLiteral("We agreed to ship."));
    EXPECT_TRUE(QFile::exists(notePath()));
    EXPECT_EQ(status_.activeTranscriptionCount(), 1);
    EXPECT_EQ(status_.backgroundProcessingPhase(), BackgroundProcessingPhase::awaitingServerNote);
    EXPECT_EQ(log.matching(QStringLiteral("recording.awaiting_server_note")),
              QStringList{QStringLiteral("recording.awaiting_server_note meeting_id=") + upper(meetingID) +
                          QStringLiteral(" client_id=") + clientText_ +
                          QStringLiteral(" chars=18 interrupted=false")});

    // The note becomes known only through the round's refresh, and is resolved in that round.
    ASSERT_TRUE(advanceUntil([&] { return !pending_.containsMeeting(meetingID); }, 60));
    EXPECT_EQ(refreshes_, 1);
    EXPECT_FALSE(QFile::exists(audioPath_));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(marker(meetingID));
    EXPECT_TRUE(test::spinUntil([&] { return !QFile::exists(notePath()); }));
    EXPECT_EQ(status_.activeTranscriptionCount(), 0);
    EXPECT_EQ(status_.backgroundProcessingPhase(), std::nullopt);
    EXPECT_EQ(status_.lastTranscriptPath(), QStringLiteral("/note-1"));
    EXPECT_FALSE(finalizer_->isWatching(meetingID));
    EXPECT_EQ(announcer_.spoken.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("recording.local_audio_released reason=audio_stored source=note "
                                            "bytes=96000 stored=96000 file=") +
                             QFileInfo(audioPath_).fileName()));
    EXPECT_TRUE(log.contains(QStringLiteral("recording.server_note_settled meeting_id=") + upper(meetingID) +
                             QStringLiteral(" note_id=note-1")));
    ASSERT_TRUE(test::spinUntil([&] { return notificationCount() == 1; }));
    int noteReady = 0;
    for (const AppNotice& notice : notices_.inboxNotices()) {
        noteReady += notice.noteID == QStringLiteral("note-1") ? 1 : 0;
    }
    EXPECT_EQ(noteReady, 1);
    clock_->advance(120);
    pump();
    EXPECT_EQ(notificationCount(), 1);
}

// Recordings of accounts A and B, and one of A whose repair upload is still owed: each account
// takes up only its own, each once, across a start as B, a switch to A and a wake; the owed upload
// keeps its note unresolved.
TEST_F(FinalizationScenarioTest, EachAccountTakesUpOnlyItsOwnRecordingsOnceAcrossASwitchAndAWake) {
    const QString userA = QStringLiteral("user-other");
    const QString emailA = QStringLiteral("other@corvel.test");
    standin::StandInData::Account accountA = service_->data().accounts.first();
    accountA.userID = userA;
    accountA.email = emailA;
    accountA.password = QStringLiteral("other-pass");
    service_->data().accounts.insert(emailA, accountA);

    const QUuid ofB = makeRecording(2400, owner());
    scriptStatuses({status(QStringLiteral("pending"))});
    const QUuid ofA = makeRecording(2400, userA);
    scriptStatuses({status(QStringLiteral("pending"))});
    const QUuid owed = makeRecording(2400, userA);
    rewriteMarker(owed, [](ActiveRecordingMarker& m) {
        m.serverNoteID = QStringLiteral("n-owed");
        m.repairUploadIntent = RecordingUploadIntent::repair;
    });
    addServiceNote(QStringLiteral("n-owed"));
    // The owed upload's repair does not get going here: its status stays out of reach.
    service_->scriptFault(
        "GET", QStringLiteral("/v1/recordings/status/") + clientText_,
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("Later"), true),
        1000);
    for (const QUuid& id : {ofB, ofA, owed}) {
        pending_.removeMeeting(id); // as after a restart: only the markers
    }
    test::LogCapture log;

    makeFinalizer(); // signed in as B
    EXPECT_TRUE(test::spinUntil([&] { return finalizer_->isWatching(ofB); }));
    test::runSync(model().signOut());
    test::runSync(model().signIn(emailA, accountA.password));
    ASSERT_EQ(signedInUser(), userA);
    ASSERT_TRUE(test::spinUntil([&] { return finalizer_->isWatching(ofA) && finalizer_->isWatching(owed); }));
    plainPowerEvents_.didWake();
    settle([] { return false; });

    const auto restored = [&log](const QUuid& id) {
        return log.matching(QStringLiteral("recording.pending_restored meeting_id=") + upper(id)).size();
    };
    EXPECT_EQ(restored(ofB), 1);
    EXPECT_EQ(restored(ofA), 1);
    EXPECT_EQ(restored(owed), 0); // watched, but it names its note: no pending row
    EXPECT_EQ(status_.activeTranscriptionCount(), 3);
    EXPECT_TRUE(log.matching(QStringLiteral("recording.note_found_at_launch")).isEmpty());

    // B's watch ends at its next round; A's two go on, and the owed upload's note stays unresolved
    // though A's cache now holds it.
    refreshes_ = 0;
    ASSERT_TRUE(advanceUntil([&] { return !finalizer_->isWatching(ofB) && refreshes_ >= 2; }, 30));
    EXPECT_TRUE(finalizer_->isWatching(ofA));
    EXPECT_TRUE(finalizer_->isWatching(owed));
    EXPECT_EQ(status_.activeTranscriptionCount(), 2);
    EXPECT_EQ(test::runSync(workspaceStore_->noteID(userA, clientText_)), QStringLiteral("n-owed"));
    EXPECT_TRUE(log.matching(QStringLiteral("recording.server_note_settled")).isEmpty());
    EXPECT_EQ(marker(owed)->repairUploadIntent, RecordingUploadIntent::repair);
    EXPECT_EQ(marker(owed)->serverNoteID, QStringLiteral("n-owed"));
    EXPECT_TRUE(QFile::exists(audioPath_));
    EXPECT_EQ(marker(ofB)->ownerID, owner());
}

TEST_F(FinalizationScenarioTest, AWakeWhileAStopStillFinishesLeavesTheRecordingToThatStop) {
    // The route answers "finish" only when the test says: the stop cannot end before the wake.
    route_->answerFinish = false;
    makeFinalizer();
    ASSERT_TRUE(start());
    const QUuid meetingID = viewModel().activePendingMeetingID().value_or(QUuid());
    record(6.0, true);
    // The stop waits for the service's "finished".
    auto stopping = test::startTask(viewModel().stopRecording());
    double advanced = 0;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            if (route_->connection().count(QStringLiteral("finish")) == 1) {
                return true;
            }
            if (advanced < 1.0) {
                clock_->advance(0.02);
                advanced += 0.02;
            }
            return false;
        },
        30000));
    ASSERT_FALSE(stopping->done());
    ASSERT_EQ(status_.state(), RecordingState::idle);
    ASSERT_TRUE(marker(meetingID));
    test::LogCapture log;

    // The wake's reconciliation runs to its end while the stop still holds the recording.
    test::runSync(viewModel().reconcilePendingRecordings());
    EXPECT_FALSE(finalizer_->isWatching(meetingID));
    EXPECT_FALSE(finalizer_->isRepairing(meetingID));
    EXPECT_TRUE(log.matching(QStringLiteral("meeting_id=") + upper(meetingID)).isEmpty())
        << log.matching(QStringLiteral("meeting_id=") + upper(meetingID)).join(u'\n').toStdString();

    route_->send({{QStringLiteral("type"), QStringLiteral("finished")}});
    ASSERT_TRUE(test::spinUntil([&] { return stopping->done(); }, 30000));
    EXPECT_TRUE(finalizer_->isWatching(meetingID)) << "the stop's own finish starts the one watch";
    EXPECT_EQ(
        log.matching(QStringLiteral("recording.awaiting_server_note meeting_id=") + upper(meetingID)).size(),
        1);
    EXPECT_EQ(status_.activeTranscriptionCount(), 1);
}

TEST_F(FinalizationScenarioTest, APartialRecordingIsRepairedAndSettlesOnTheNewerNote) {
    makeFinalizer();
    service_->data().uploadChunkSize = 32 * 1024;
    const QUuid meetingID = makeRecording(48000, owner());
    QJsonObject partial = status(QStringLiteral("processing"));
    partial.insert(QStringLiteral("audio_stored"), true);
    partial.insert(QStringLiteral("coverage"), QStringLiteral("partial"));
    partial.insert(QStringLiteral("stored_bytes_format"), QStringLiteral("pcm"));
    partial.insert(QStringLiteral("stored_bytes"), 1000);
    partial.insert(QStringLiteral("repair_available"), true);
    scriptStatuses({partial});
    // The note the service made from what it had; sorts before the repaired one in the cache.
    addServiceNote(QStringLiteral("n1-partial"));
    service_->scriptFault("PUT", QStringLiteral("/uploads/.*"),
                          standin::StandInFault::error(409, QStringLiteral("upload_mismatch"),
                                                       QStringLiteral("Start again"), true,
                                                       QJsonObject{{QStringLiteral("received_bytes"), 0}}));
    test::LogCapture log;

    test::runSync(viewModel().finishRecording(session_, meetingID, liveResult()));
    ASSERT_TRUE(advanceUntil([&] { return !pending_.containsMeeting(meetingID); }, 120));

    expectUploadedOnceWhole();
    EXPECT_TRUE(
        log.contains(QStringLiteral("recording.pending_handed_to_repair meeting_id=") + upper(meetingID)));
    EXPECT_TRUE(log.contains(QStringLiteral("recording.server_note_settled meeting_id=") + upper(meetingID) +
                             QStringLiteral(" note_id=note-rec-1")));
    EXPECT_FALSE(QFile::exists(audioPath_));
    EXPECT_FALSE(marker(meetingID));
    EXPECT_FALSE(finalizer_->isRepairing(meetingID));
    EXPECT_EQ(status_.activeTranscriptionCount(), 0);
}

TEST_F(FinalizationScenarioTest, DismissingAMeetingMidUploadCancelsTheUploadBeforeItCompletes) {
    makeFinalizer();
    service_->data().uploadChunkSize = 16 * 1024;
    const QUuid meetingID = makeRecording(480000, owner());
    QJsonObject offered = status(QStringLiteral("processing"));
    offered.insert(QStringLiteral("repair_available"), true);
    scriptStatuses({offered});
    int accepted = 0;
    service_->data().dropAfterAccepting = [&accepted](const standin::StandInData::Upload&) {
        ++accepted;
        return false;
    };
    // The upload's own end is the event that shows whether it went on after the dismissal.
    bool uploadEnded = false;
    bool uploadCancelled = false;
    const RecordingFinalizationServices::RecordingRepairer upload = repairer_;
    repairer_ = [&uploadEnded, &uploadCancelled, upload](
                    ActiveRecordingMarker marker, CancellationToken cancellation) -> QCoro::Task<QString> {
        try {
            QString job = co_await upload(std::move(marker), std::move(cancellation));
            uploadEnded = true;
            co_return job;
        } catch (const CancellationError&) {
            uploadCancelled = true;
            uploadEnded = true;
            throw;
        }
    };

    ASSERT_TRUE(finalizer_->startRecordingRepair(meetingID));
    ASSERT_TRUE(test::spinUntil([&] { return accepted >= 2; }, 60000)) << "the upload never got going";
    finalizer_->dismissPendingRecording(meetingID);
    ASSERT_TRUE(test::spinUntil([&] { return uploadEnded; }, 60000));

    EXPECT_TRUE(uploadCancelled);
    ASSERT_EQ(service_->data().uploads.size(), 1);
    EXPECT_FALSE(service_->data().uploads.first().completed) << "the service never finished the upload";
    EXPECT_LT(service_->data().uploads.first().receivedBytes(), service_->data().uploads.first().sizeBytes);
    EXPECT_FALSE(finalizer_->isRepairing(meetingID));
    EXPECT_FALSE(pending_.containsMeeting(meetingID));
}

TEST_F(FinalizationScenarioTest, AnUploadLostOnTheNetworkResumesWithoutSendingAByteTwice) {
    // A stalled chunk ends with the client's own time-out.
    uploadClient_ = std::make_shared<LiveCorvelAPIClient>(
        APIConfiguration(service_->baseURL(), service_->origin()), network_.get(), 2000);
    makeFinalizer();
    service_->data().uploadChunkSize = 16 * 1024;
    const QUuid meetingID = makeRecording(24000, owner());
    QJsonObject offered = status(QStringLiteral("processing"));
    offered.insert(QStringLiteral("repair_available"), true);
    scriptStatuses({offered});
    // First chunk: the connection drops before the service takes it. Third chunk: taken, then the
    // connection drops before the answer. The chunk after it: the service takes nothing and does not
    // answer. The client never re-sends a chunk on its own: each loss is one round of the loop.
    service_->scriptFault("PUT", QStringLiteral("/uploads/.*"), standin::StandInFault::drop());
    int accepted = 0;
    service_->data().dropAfterAccepting = [&accepted](const standin::StandInData::Upload&) {
        return ++accepted == 3;
    };
    test::LogCapture log;

    ASSERT_TRUE(finalizer_->startRecordingRepair(meetingID));
    EXPECT_EQ(meeting(meetingID)->state, PendingMeetingState::recovering);
    std::vector<double> waits;
    const auto waitingLines = [&log] {
        return log.matching(QStringLiteral("recording.repair_waiting")).size();
    };
    for (qsizetype round = 1; round <= 3; ++round) {
        ASSERT_TRUE(
            test::spinUntil([&] { return waitingLines() >= round && clock_->sleeperCount() > 0; }, 60000))
            << "round " << round;
        if (round == 2) {
            // Held far longer than the client waits; the stand-in goes before it would answer.
            service_->scriptFault("PUT", QStringLiteral("/uploads/.*"), standin::StandInFault::delay(600000));
        }
        waits.push_back(clock_->nextDeadline());
        clock_->advance(clock_->nextDeadline());
    }
    ASSERT_TRUE(advanceUntil([&] { return !finalizer_->isRepairing(meetingID); }, 120));

    EXPECT_EQ(waits, (std::vector<double>{2, 5, 15}));
    EXPECT_EQ(waitingLines(), 3);
    expectUploadedOnceWhole();
    expectMarkerAfterOneUpload(meetingID);
    EXPECT_TRUE(finalizer_->isWatching(meetingID));
}

TEST_F(FinalizationScenarioTest, RepairWaitsGrowAndTheLastRepeats) {
    makeFinalizer();
    const QUuid meetingID = makeRecording(2400, owner());
    // No status at all: every round fails and waits.
    service_->scriptFault(
        "GET", QStringLiteral("/v1/recordings/status/.*"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("Later"), true), 100);
    test::LogCapture log;
    ASSERT_TRUE(finalizer_->startRecordingRepair(meetingID));
    EXPECT_FALSE(finalizer_->startRecordingRepair(meetingID));
    // Each failure logs its line and then sleeps: the wait is how far off the earliest sleeper is.
    std::vector<double> waits;
    for (qsizetype round = 1; round <= 5; ++round) {
        ASSERT_TRUE(test::spinUntil([&] {
            return log.matching(QStringLiteral("recording.repair_waiting")).size() >= round &&
                   clock_->sleeperCount() > 0;
        }));
        waits.push_back(clock_->nextDeadline());
        clock_->advance(clock_->nextDeadline());
    }
    ASSERT_GE(waits.size(), 5U);
    EXPECT_EQ(waits[0], 2);
    EXPECT_EQ(waits[1], 5);
    EXPECT_EQ(waits[2], 15);
    EXPECT_EQ(waits[3], 60);
    EXPECT_EQ(waits[4], 60);
    EXPECT_EQ(readFile(audioPath_), wavBytes_);
    finalizer_->dismissPendingRecording(meetingID);
    EXPECT_FALSE(finalizer_->isRepairing(meetingID));
}

} // namespace
} // namespace corvel
