#pragma once

#include <QString>

#include <optional>

namespace corvel {

// How a new session continues the stream after an interruption: from which byte the service resumes,
// whether (and up to which live point) it catches up on a backlog, or that the backlog can no longer be
// caught up. A pure decision over the controller's counters.
struct RealtimeResumePlan {
    struct Input {
        qint64 floor = 0;       // the replay floor
        qint64 replayStart = 0; // first byte still in replay memory
        qint64 streamOffset = 0;
        std::optional<qint64> lastAck;
        qint64 pendingFrameSize = 0;   // the frame about to be sent
        qint64 pendingOnDiskCount = 0; // its count when it must come from the WAV
        qint64 queueBacklog = 0;       // appended - popped
        qint64 queueOnDisk = 0;        // queued bytes no longer in memory
        // The WAV holds the two bytes just below replay memory (only asked when replay memory starts at 2 or
        // later and a reader is attached).
        bool wavHoldsBelowMemory = false;
        double byteRate = 48000;
        int numChannels = 1;
        std::optional<double> serverCatchUpLimitSeconds;
    };

    bool possible = true;
    // Where the replay starts; set only when a candidate was accepted.
    std::optional<qint64> resumePoint;
    std::optional<qint64> resumeBytes;
    std::optional<qint64> liveFromBytes;
    qint64 catchUpAmount = 0;
    qint64 onDisk = 0;
    // Impossible plans: the backlog, whether the stream had no gap, and the terminal message.
    qint64 backlog = 0;
    bool seam = true;
    QString failureMessage;

    static RealtimeResumePlan decide(const Input& input);

    static QString offlineTooLongMessage();
    static QString fellBehindMessage();
};

} // namespace corvel
