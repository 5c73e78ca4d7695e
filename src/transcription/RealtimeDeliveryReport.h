#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

// What live transcription delivered for one recording: audio captured, sent, accepted and stored by the
// service, how far it lagged, its catch-ups, and how the last session ended. Byte counts are of the
// 16-bit PCM stream; the recording flow logs it as one "recording.delivery" line after the stop.
struct RealtimeDeliveryReport {
    double bytesPerSecond = 1;
    qint64 capturedBytes = 0;
    qint64 sentBytes = 0;
    qint64 acceptedBytes = 0;
    std::optional<qint64> storedBytes;
    double maxTranscriptLagSeconds = 0;
    double maxSendBacklogSeconds = 0;
    double maxMainThreadDelayMs = 0;
    qint64 capturedAfterRealtimeEndedBytes = 0;
    qint64 catchUpBytes = 0;
    qint64 catchUpRotations = 0;
    qint64 localReadBytes = 0;
    qint64 sessions = 0;
    double lastFinalEnd = 0;
    std::optional<int> lastCloseCode;
    std::optional<QString> lastErrorCode;
    std::optional<QDateTime> realtimeEndedAt;

    // `clientID` is the lower-case UUID text; `clientDuration` is passed only when positive.
    QString logLine(const QString& clientID, std::optional<qint64> localFileBytes,
                    std::optional<double> clientDuration, const QDateTime& stoppedAt) const;

    friend bool operator==(const RealtimeDeliveryReport&, const RealtimeDeliveryReport&) = default;
};

} // namespace corvel
