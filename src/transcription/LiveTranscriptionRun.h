#pragma once

#include "audio/RecordingPCMSource.h"
#include "foundation/TaskHandle.h"
#include "transcription/RealtimeAudioQueue.h"
#include "transcription/RealtimeDeliveryReport.h"
#include "transcription/RealtimeReplayMemory.h"
#include "transcription/RealtimeTranscriptionProvider.h"
#include "transcription/RealtimeTranscriptionRequest.h"
#include "transcription/RealtimeTranscriptionSession.h"
#include "transcription/TranscriptionOutput.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace corvel {

// Everything live transcription holds for one recording, from `start` until its `finish` or `cancel` has
// reset it. Each recording gets a run of its own, so a stop that is still draining keeps its session,
// queue and transcript while the next recording starts. Main thread only; the tasks hold it shared.
struct LiveTranscriptionRun {
    std::shared_ptr<RealtimeTranscriptionProvider> provider;
    RealtimeTranscriptionRequest request;
    double sampleRate = 24000;
    std::shared_ptr<RealtimeTranscriptionSession> session;
    std::shared_ptr<RealtimeTranscriptionSession> disconnectedSession;
    std::shared_ptr<RealtimeAudioQueue> audioQueue;
    TaskHandle<void> sendTask;
    TaskHandle<void> eventTask;
    TaskHandle<void> sendWatchdog;

    qint64 sessionGeneration = 0;
    int recoveryAttempt = 0;
    bool finishTaken = false; // a finish() owns the run; a later start's cancel leaves it alone
    bool isFinishing = false;
    bool ended = false; // reset: every task of the run stops acting
    bool didInterrupt = false;
    std::optional<QString> interruptionMessage;
    std::optional<QString> terminalFailureMessage;
    std::optional<TranscriptionOutput> completedOutput;
    QList<SpeakerTurn> heldWords;
    double resumeOffset = 0;
    RealtimeDeliveryReport delivery;
    std::optional<double> pendingRetryAfter;

    // Live stream: replay.end() is the offset of the next live byte.
    RealtimeReplayMemory replay;
    std::optional<qint64> lastAck;
    std::optional<qint64> lastSaved;
    qint64 replayCapacity = 14'400'000;
    std::shared_ptr<RecordingPCMSource> localRecording;
    std::optional<double> serverCatchUpLimitSeconds;
    std::optional<qint64> catchUpUntil;
    std::optional<qint64> lastCatchUpLivePoint;
    std::optional<double> lastRotation; // uptime seconds
    qint64 frameByteLimit = 16000;

    // Uptime seconds of the send path, read by the watchdogs.
    std::optional<double> sendStartedAt;
    std::optional<double> lastAudioSentAt;
    std::optional<qint64> drainSentThrough;
    bool isDraining = false;
    std::optional<double> lastDrainAdvanceAt;

    // What this run put on the transcript model, kept for its own result.
    std::optional<TranscriptionOutput> output;
    std::optional<QString> failedMessage;

    qint64 streamOffset() const { return replay.end(); }
    double byteRate() const {
        return std::max(1.0,
                        static_cast<double>(request.sampleRate) * std::max(1, request.numChannels) * 2.0);
    }
};

} // namespace corvel
