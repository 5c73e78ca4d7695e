#include "FinalizationFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

class FinalizationRestartTest : public test::FinalizationFixture {};

// The app quits (or is killed) in the middle of a repair upload: the marker keeps the upload's
// intent, and the next start takes the upload up again where the service's bytes end.
TEST_F(FinalizationRestartTest, ARepairCutOffByTheEndOfTheAppResumesAtTheNextStart) {
    makeFinalizer();
    service_->data().uploadChunkSize = 16 * 1024;
    const QUuid meetingID = makeRecording(48000, owner());
    QJsonObject offered = status(QStringLiteral("processing"));
    offered.insert(QStringLiteral("repair_available"), true);
    scriptStatuses({offered});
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
    ASSERT_TRUE(advanceUntil(
        [&] { return !log.matching(QStringLiteral("recording.repair_waiting")).isEmpty(); }, 30));
    const ActiveRecordingMarker cutOff = markerStore_.markers().first();
    EXPECT_EQ(cutOff.repairUploadIntent, RecordingUploadIntent::repair);

    // The end of the app: its view model and everything it ran are gone; the marker stays.
    viewModel_.reset();
    finalizer_ = nullptr;
    ASSERT_EQ(service_->data().uploads.size(), 1);
    EXPECT_EQ(service_->data().uploads.first().received.size(), 3 * 16 * 1024);

    // The next start: reconciliation finds the marker, the watch sees the owed upload.
    makeFinalizer();
    EXPECT_TRUE(test::spinUntil([&] { return finalizer_->isWatching(meetingID); }));
    ASSERT_TRUE(advanceUntil(
        [&] {
            const QList<ActiveRecordingMarker> markers = markerStore_.markers();
            return !markers.isEmpty() && markers.first().repairJobID.has_value();
        },
        120));

    const standin::StandInData::Upload upload = service_->data().uploads.first();
    EXPECT_TRUE(upload.completed);
    EXPECT_EQ(upload.received, wavBytes_);
    qint64 next = 0;
    for (const auto& range : upload.acceptedRanges) {
        EXPECT_EQ(range.first, next) << "a byte was accepted twice or skipped";
        next = range.second + 1;
    }
    EXPECT_EQ(next, wavBytes_.size());
    const ActiveRecordingMarker done = markerStore_.markers().first();
    EXPECT_EQ(done.repairJobID, QStringLiteral("job-") + upload.recordingID);
    EXPECT_EQ(done.repairUploadIntent, std::nullopt);
    EXPECT_EQ(done.repairAttempts, 1);
    EXPECT_EQ(service_->requestsTo("POST", QStringLiteral("/v1/recordings")).size(), 2);
}

} // namespace
} // namespace corvel
