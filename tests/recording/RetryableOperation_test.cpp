/*
 * Checks that a retry built by finishRecording hands back the session, meeting ID and live result
 * it was given, while one built by recording holds no such arguments.
 */
#include "recording/RetryableOperation.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(RetryableOperationTest, FinishingCarriesTheArgumentsOfTheFailedAttemptAndANewStartCarriesNothing) {
    RecordingSession session;
    session.recordURL = QStringLiteral("/tmp/meeting.wav");
    const QUuid pending = QUuid::createUuid();
    LiveTranscriptionResult live;
    live.failureMessage = QStringLiteral("stopped");

    const auto finish = RetryableOperation::finishRecording(session, pending, live);
    // An assertion, because the checks below dereference this pointer, which is null for a retry
    // of a start.
    ASSERT_NE(finish.finishing(), nullptr);
    EXPECT_FALSE(finish.isRecording());
    EXPECT_EQ(finish.finishing()->session, session);
    EXPECT_EQ(finish.finishing()->pendingMeetingID, pending);
    EXPECT_EQ(finish.finishing()->liveResult, live);

    const auto start = RetryableOperation::recording();
    EXPECT_TRUE(start.isRecording());
    EXPECT_EQ(start.finishing(), nullptr);
}

} // namespace
} // namespace corvel
