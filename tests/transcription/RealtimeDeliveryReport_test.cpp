/*
 * Checks the single log line a delivery report writes when a recording stops. Each test fills the
 * public fields of a report by hand and compares the text that logLine builds from them, from the
 * local file's size and length passed in, and from the stop time. Byte counters become seconds by
 * dividing by bytesPerSecond, and values that were not given get a word instead of a number.
 */
#include "transcription/RealtimeDeliveryReport.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

const QDateTime kStop(QDate(2026, 3, 2), QTime(10, 0, 30), Qt::UTC);

TEST(RealtimeDeliveryReport, LogLineOfAWholeRecording) {
    RealtimeDeliveryReport report;
    report.bytesPerSecond = 48000;
    // At 48000 bytes a second, 480000 captured bytes read as 10.00 s, 432000 sent as 9.00 and
    // 240000 accepted as 5.00, which leaves 48000 bytes, or 1.00 s, unsent.
    report.capturedBytes = 480000;
    report.sentBytes = 432000;
    report.acceptedBytes = 240000;
    report.maxMainThreadDelayMs = 12.6;
    report.maxSendBacklogSeconds = 1.234;
    report.sessions = 2;
    report.catchUpRotations = 1;
    report.lastFinalEnd = 8.5;
    EXPECT_EQ(report.logLine(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"), 480044, 10.0, kStop),
              QStringLiteral(
                  "recording.delivery client_id=6f9619ff-8b86-d011-b42d-00c04fc964ff local_bytes=480044 "
                  "local_duration_s=10.00 captured_s=10.00 sent_s=9.00 accepted_s=5.00 stored_s=unproven "
                  "unsent_s=1.00 max_transcript_lag_s=0.00 max_send_backlog_s=1.23 max_main_delay_ms=13 "
                  "captured_after_realtime_ended_s=0.00 catch_up_s=0.00 catch_up_rotations=1 "
                  "from_local_file_s=0.00 last_final_end=8.50 sessions=2 close_code=none "
                  "error_code=none stopped_at=2026-03-02T10:00:30Z"));
}

TEST(RealtimeDeliveryReport, OptionalPiecesOfTheLine) {
    RealtimeDeliveryReport report;
    report.bytesPerSecond = 48000;
    report.capturedBytes = 100;
    report.sentBytes = 48000; // more sent than captured: never a negative unsent
    // A stored count of 0 prints as 0.00, while the unset count of the test above prints as
    // unproven.
    report.storedBytes = 0;
    report.lastCloseCode = 1011;
    report.lastErrorCode = QStringLiteral("overloaded");
    report.realtimeEndedAt = kStop.addSecs(5); // after the stop
    const QString line = report.logLine(QStringLiteral("id"), std::nullopt, std::nullopt, kStop);
    // The spaces inside and around the pieces also pin which fields stand next to each other.
    for (const char* piece :
         {" local_bytes=unknown local_duration_s=unknown ", " stored_s=0.00 unsent_s=0.00 ",
          " close_code=1011 error_code=overloaded realtime_ended_at=2026-03-02T10:00:35Z "
          "capture_continued_s=0.00 "
          "stopped_at=2026-03-02T10:00:30Z"})
        EXPECT_TRUE(line.contains(QLatin1String(piece))) << piece << "\n" << line.toStdString();
    // The continued time is the stop minus the end of realtime: 90 s here, but 0.00 above, where
    // the end came 5 s after the stop.
    report.realtimeEndedAt = kStop.addSecs(-90);
    EXPECT_TRUE(report.logLine(QStringLiteral("id"), {}, {}, kStop)
                    .contains(QLatin1String("capture_continued_s=90.00 ")));
}

} // namespace
} // namespace corvel
