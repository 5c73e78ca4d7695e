/*
 * Formats the delivery counters of one recording as a single log line of key=value fields. Byte
 * counts are turned into seconds of audio through bytesPerSecond, so that captured, sent, accepted
 * and stored audio can be compared directly. Optional values that are absent get a word in place
 * of a number, except for the two fields about the end of realtime, which are left out.
 */
#include "transcription/RealtimeDeliveryReport.h"

#include "foundation/Text.h"

#include <algorithm>

namespace corvel {

QString RealtimeDeliveryReport::logLine(const QString& clientID, std::optional<qint64> localFileBytes,
                                        std::optional<double> clientDuration,
                                        const QDateTime& stoppedAt) const {
    // The cast keeps fractions of a second: 24000 bytes at 48000 bytes per second give 0.5, not 0.
    const auto seconds = [this](qint64 bytes) {
        return text::cNumber(static_cast<double>(bytes) / bytesPerSecond, 2);
    };
    const QString unknown = QStringLiteral("unknown");
    QString line = QStringLiteral("recording.delivery client_id=") + clientID;
    line += QStringLiteral(" local_bytes=") + (localFileBytes ? QString::number(*localFileBytes) : unknown);
    line +=
        QStringLiteral(" local_duration_s=") + (clientDuration ? text::cNumber(*clientDuration, 2) : unknown);
    line += QStringLiteral(" captured_s=") + seconds(capturedBytes);
    line += QStringLiteral(" sent_s=") + seconds(sentBytes);
    line += QStringLiteral(" accepted_s=") + seconds(acceptedBytes);
    // An absent count is written as a word, so it can't be mistaken for a reported 0.
    line += QStringLiteral(" stored_s=") + (storedBytes ? seconds(*storedBytes) : QStringLiteral("unproven"));
    // Held at 0 when more bytes were sent than captured: 96000 captured and 100000 sent give 0,
    // not a negative duration.
    line += QStringLiteral(" unsent_s=") + seconds(std::max<qint64>(0, capturedBytes - sentBytes));
    line += QStringLiteral(" max_transcript_lag_s=") + text::cNumber(maxTranscriptLagSeconds, 2);
    line += QStringLiteral(" max_send_backlog_s=") + text::cNumber(maxSendBacklogSeconds, 2);
    line += QStringLiteral(" max_main_delay_ms=") + text::cNumber(maxMainThreadDelayMs, 0);
    line += QStringLiteral(" captured_after_realtime_ended_s=") + seconds(capturedAfterRealtimeEndedBytes);
    line += QStringLiteral(" catch_up_s=") + seconds(catchUpBytes);
    line += QStringLiteral(" catch_up_rotations=") + QString::number(catchUpRotations);
    line += QStringLiteral(" from_local_file_s=") + seconds(localReadBytes);
    line += QStringLiteral(" last_final_end=") + text::cNumber(lastFinalEnd, 2);
    line += QStringLiteral(" sessions=") + QString::number(sessions);
    line += QStringLiteral(" close_code=") +
            (lastCloseCode ? QString::number(*lastCloseCode) : QStringLiteral("none"));
    line += QStringLiteral(" error_code=") + lastErrorCode.value_or(QStringLiteral("none"));
    // Both fields depend on the moment realtime ended. The span from there to the stop is
    // converted from milliseconds, 2500 becoming 2.5 seconds, and a stop that precedes the end
    // counts as 0.
    if (realtimeEndedAt) {
        const double continued =
            std::max(0.0, static_cast<double>(realtimeEndedAt->msecsTo(stoppedAt)) / 1000.0);
        line += QStringLiteral(" realtime_ended_at=") + text::formatISO8601(*realtimeEndedAt);
        line += QStringLiteral(" capture_continued_s=") + text::cNumber(continued, 2);
    }
    line += QStringLiteral(" stopped_at=") + text::formatISO8601(stoppedAt);
    return line;
}

} // namespace corvel
