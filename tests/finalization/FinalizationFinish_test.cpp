#include "FinalizationFixture.h"

#include "foundation/AsyncResult.h"
#include "support/LogCapture.h"
#include "support/TaskOutcome.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

class FinalizationFinishTest : public test::FinalizationFixture {};

TEST_F(FinalizationFinishTest, AFailedSaveOffersARetryAndStillWatchesForTheNote) {
    makeFinalizer();
    // The `gone` folder is never created, so the note, which belongs beside the WAV, has nowhere
    // to be written and the save fails.
    const QString lost = recordingsFolder() + QStringLiteral("/gone/") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".wav");
    const RecordingSession session =
        RecordingSession::make(clock_->now(), lost, AudioQuality::compact, std::nullopt, {});
    const QUuid meetingID = pending_.createMeeting(session);
    // Nothing is selected beforehand, so the selection checked below can only come from the failed
    // save.
    pending_.selectMeeting(std::nullopt);
    test::LogCapture log;

    test::runSync(finalizer_->finishRecording(session, meetingID, liveResult()));
    const PendingMeeting failed = *pending_.meeting(meetingID);
    EXPECT_EQ(failed.state, PendingMeetingState::failed);
    EXPECT_EQ(failed.failureRecovery, PendingMeetingFailureRecovery::retrySave);
    EXPECT_EQ(pending_.selectedMeetingID(), meetingID);
    EXPECT_EQ(status_.state(), RecordingState::error);
    ASSERT_TRUE(status_.recordingError());
    EXPECT_EQ(failed.errorMessage, status_.recordingError()->message);
    EXPECT_EQ(status_.errorMessage(), status_.recordingError()->message);
    EXPECT_TRUE(viewModel().hasStickyTranscriptionFailure());
    ASSERT_TRUE(viewModel().pendingRetryOperation());
    EXPECT_EQ(viewModel().pendingRetryOperation()->finishing()->pendingMeetingID, meetingID);
    EXPECT_TRUE(finalizer_->isWatching(meetingID));
    EXPECT_EQ(log.matching(QStringLiteral("recording.pending_note_failed")).size(), 1);
    EXPECT_TRUE(log.matching(QStringLiteral("recording.awaiting_server_note")).isEmpty());

    // Another recording saves fine while the failure is still shown: the failure stays.
    const QUuid other = makeRecording(2400, owner());
    test::runSync(finalizer_->finishRecording(session_, other, liveResult()));
    EXPECT_EQ(pending_.meeting(other)->state, PendingMeetingState::awaitingServerNote);
    EXPECT_EQ(status_.state(), RecordingState::error);
    EXPECT_TRUE(viewModel().pendingRetryOperation());

    // Clearing for another meeting changes nothing; for this one it clears the failure.
    finalizer_->clearPendingNoteFailure(other);
    EXPECT_TRUE(viewModel().pendingRetryOperation());
    finalizer_->clearPendingNoteFailure(meetingID);
    EXPECT_FALSE(viewModel().pendingRetryOperation());
    EXPECT_FALSE(viewModel().hasStickyTranscriptionFailure());
    EXPECT_EQ(status_.state(), RecordingState::idle);
    EXPECT_EQ(status_.errorMessage(), std::nullopt);
}

TEST_F(FinalizationFinishTest, WithoutAPendingMeetingTheNoteIsWrittenAndNothingIsWatched) {
    makeFinalizer();
    // The returned meeting id is dropped: only `session_` and the WAV path matter here, and
    // `finishRecording` gets no meeting to tie the note to.
    makeRecording(2400, owner());
    test::LogCapture log;
    // An empty transcript with a failure message is a live transcription that broke off; the note
    // is still written, and the log line ends in `interrupted=true`.
    LiveTranscriptionResult interrupted = liveResult(QString());
    interrupted.failureMessage = QStringLiteral("connection lost");
    test::runSync(finalizer_->finishRecording(session_, std::nullopt, interrupted));
    EXPECT_TRUE(QFile::exists(notePath()));
    EXPECT_EQ(status_.activeTranscriptionCount(), 0);
    const QStringList lines = log.matching(QStringLiteral("recording.awaiting_server_note"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" interrupted=true")));
}

TEST(SharedWorkspaceRefresherTest, CallersWhileASyncRunsShareIt) {
    int syncs = 0;
    std::shared_ptr<AsyncResult<void>> gate = std::make_shared<AsyncResult<void>>();
    const auto refresher =
        RecordingFinalizer::sharedWorkspaceRefresher([&syncs, gate]() -> QCoro::Task<void> {
            ++syncs;
            co_await *gate;
            throw std::runtime_error("offline");
        });
    std::vector<std::shared_ptr<test::TaskOutcome<void>>> waiting;
    for (int i = 0; i < 10; ++i) {
        waiting.push_back(test::startTask(refresher()));
    }
    // All ten calls are waiting on the closed gate, yet only the first started a synchronisation.
    EXPECT_EQ(syncs, 1);
    gate->setValue();
    ASSERT_TRUE(test::spinUntil([&] {
        return std::all_of(waiting.begin(), waiting.end(),
                           [](const auto& outcome) { return outcome->done(); });
    }));
    for (const auto& outcome : waiting) {
        EXPECT_FALSE(outcome->error); // a failed sync is dropped
    }
    // The shared run has ended, so this call starts a new one; the gate already has its value and
    // does not hold it up, and `syncs` goes from 1 to 2.
    test::runSync(refresher());
    EXPECT_EQ(syncs, 2);
}

} // namespace
} // namespace corvel
