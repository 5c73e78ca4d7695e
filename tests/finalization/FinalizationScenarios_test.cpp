#include "FinalizationFixture.h"

#include "finalization/LocalAudioRelease.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>

namespace corvel {
namespace {

using test::readFile;

QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

class FinalizationScenarioTest : public test::FinalizationFixture {
protected:
    std::optional<ActiveRecordingMarker> marker(const QUuid& meetingID) const {
        for (const ActiveRecordingMarker& m : markerStore_.markers()) {
            if (m.meetingID == meetingID) {
                return m;
            }
        }
        return std::nullopt;
    }
    std::optional<PendingMeeting> meeting(const QUuid& id) const { return pending_.meeting(id); }

    QJsonObject withNote(QJsonObject status, const QString& noteID) {
        status.insert(QStringLiteral("note_id"), noteID);
        return status;
    }
};

TEST_F(FinalizationScenarioTest, AStoppedRecordingSettlesOnItsNoteAndLeavesNothingBehind) {
    startNotifications();
    makeFinalizer();
    const QUuid meetingID = makeRecording(48000, owner());
    const QString copy = LocalAudioRelease::sixteenKCopyPath(audioPath_);
    test::writeFile(copy, "copy");
    scriptStatuses({status(QStringLiteral("pending")),
                    withNote(fullyStored(QStringLiteral("ready"), 96000), QStringLiteral("note-1"))});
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

    ASSERT_EQ(service_->data().uploads.size(), 1);
    const standin::StandInData::Upload upload = service_->data().uploads.first();
    EXPECT_TRUE(upload.completed);
    EXPECT_EQ(upload.received, wavBytes_);
    qint64 next = 0;
    for (const auto& range : upload.acceptedRanges) {
        EXPECT_EQ(range.first, next) << "a byte was accepted twice or skipped";
        next = range.second + 1;
    }
    EXPECT_EQ(next, wavBytes_.size());
    EXPECT_TRUE(
        log.contains(QStringLiteral("recording.pending_handed_to_repair meeting_id=") + upper(meetingID)));
    EXPECT_TRUE(log.contains(QStringLiteral("recording.server_note_settled meeting_id=") + upper(meetingID) +
                             QStringLiteral(" note_id=note-rec-1")));
    EXPECT_FALSE(QFile::exists(audioPath_));
    EXPECT_FALSE(marker(meetingID));
    EXPECT_FALSE(finalizer_->isRepairing(meetingID));
    EXPECT_EQ(status_.activeTranscriptionCount(), 0);
}

TEST_F(FinalizationScenarioTest, AnUploadLostOnTheNetworkResumesWithoutSendingAByteTwice) {
    makeFinalizer();
    service_->data().uploadChunkSize = 16 * 1024;
    const QUuid meetingID = makeRecording(24000, owner());
    QJsonObject offered = status(QStringLiteral("processing"));
    offered.insert(QStringLiteral("repair_available"), true);
    scriptStatuses({offered});
    // First chunk: the connection drops before the service takes it (and again on the network
    // layer's own single resend). Third chunk: taken, then the connection drops before the answer,
    // and the resend drops too.
    service_->scriptFault("PUT", QStringLiteral("/uploads/.*"), standin::StandInFault::drop(), 2);
    int accepted = 0;
    service_->data().dropAfterAccepting = [this, &accepted](const standin::StandInData::Upload&) {
        if (++accepted != 3) {
            return false;
        }
        service_->scriptFault("PUT", QStringLiteral("/uploads/.*"), standin::StandInFault::drop());
        return true;
    };
    test::LogCapture log;

    ASSERT_TRUE(finalizer_->startRecordingRepair(meetingID));
    EXPECT_EQ(meeting(meetingID)->state, PendingMeetingState::recovering);
    ASSERT_TRUE(advanceUntil([&] { return !finalizer_->isRepairing(meetingID); }, 120));

    EXPECT_EQ(log.matching(QStringLiteral("recording.repair_waiting")).size(), 2);
    const standin::StandInData::Upload upload = service_->data().uploads.first();
    EXPECT_TRUE(upload.completed);
    EXPECT_EQ(upload.received, wavBytes_);
    qint64 next = 0;
    for (const auto& range : upload.acceptedRanges) {
        EXPECT_EQ(range.first, next);
        next = range.second + 1;
    }
    EXPECT_EQ(next, wavBytes_.size());
    const std::optional<ActiveRecordingMarker> done = marker(meetingID);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->repairJobID, QStringLiteral("job-") + upload.recordingID);
    EXPECT_EQ(done->repairUploadIntent, std::nullopt);
    EXPECT_EQ(done->repairAttempts, 1);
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
