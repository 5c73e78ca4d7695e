#pragma once

#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "transcription/LiveTranscriptionLimits.h"
#include "transcription/LiveTranscriptionResult.h"
#include "transcription/LiveTranscriptionRun.h"
#include "transcription/RealtimeAudioFrame.h"
#include "transcription/RealtimeTranscriptionEvent.h"
#include "transcription/RealtimeTranscriptionProviderResolving.h"
#include "transcription/TranscriptionContext.h"

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class RecordingTranscriptModel;
class UserDefaults;

// Streams the audio of the recording in progress to the service's realtime transcription and hands the
// stop path the live result. The recorder's mix thread calls only the audio sink, which touches only the
// run's audio queue; everything else (the send loop, reconnects, event consumers, watchdogs) runs as
// coroutines on the main thread and re-checks the run, its session and generation after every await.
//
// Every `start` makes a run of its own. `finish()` drains and resets the run that was current when it
// was called, so a new recording may start meanwhile; a run that is no longer current never writes the
// transcript model nor reports a terminal failure.
class LiveTranscriptionController : public QObject {
    Q_OBJECT

public:
    using AudioSink = std::function<void(QByteArrayView chunk)>;

    using Limits = LiveTranscriptionLimits;

    // None of the references is owned: the composition root keeps them alive longer than the controller.
    // `clock` paces the send loop and times the watchdogs; `defaults` holds the app language of messages.
    LiveTranscriptionController(RecordingTranscriptModel& model,
                                const RealtimeTranscriptionProviderResolving& providers,
                                const AsyncClock& clock, const UserDefaults& defaults,
                                LiveTranscriptionLimits limits = LiveTranscriptionLimits(),
                                QObject* parent = nullptr);
    ~LiveTranscriptionController() override;

    // Opens the first session of a recording. The sink may be called from any thread; nothing when no
    // session could be set up (the recording goes on without live transcription).
    QCoro::Task<std::optional<AudioSink>> start(double sampleRate, QUuid clientID,
                                                std::optional<TranscriptionContext> context,
                                                std::optional<QString> title);
    // The recording's WAV exists: audio that no longer fits in memory can be read back from it.
    void readBacklog(const QString& wavPath);
    void readBacklog(std::shared_ptr<RecordingPCMSource> source);
    // Drains the queue, finishes the session and returns what live transcription delivered.
    QCoro::Task<LiveTranscriptionResult> finish();
    // Abandons the current run unless a finish() already owns it.
    QCoro::Task<void> cancel();

    // Why the current recording's live transcription failed for good; nothing while it has not.
    std::optional<QString> terminalFailureMessage() const;

    // Joins the output of ended sessions with the next one's: trimmed texts separated by a blank line,
    // turns and tokens appended as the sessions reported them.
    static TranscriptionOutput merge(const std::optional<TranscriptionOutput>& prefix,
                                     const TranscriptionOutput& segment);
    // Seconds to wait before reconnect attempt `attempt` (1-based).
    static double reconnectDelay(int attempt, std::optional<double> retryAfter);
    static bool sessionOpenFailureIsRecoverable(const std::exception_ptr& error);
    // The text shown for an error: the app's own description, else its message, else a generic text.
    QString userMessage(const std::exception_ptr& error) const;

    static QString drainStalledMessage();

Q_SIGNALS:
    // Live transcription failed for good; the recording flow then stops the recording. Once a run.
    void terminalFailure();

private:
    using Run = std::shared_ptr<LiveTranscriptionRun>;
    using Session = std::shared_ptr<RealtimeTranscriptionSession>;

    bool isCurrent(const Run& run) const { return run && run == current_; }
    double now() const { return clock_.uptimeSeconds(); }

    // Send loop and one send.
    static QCoro::Task<void> sendLoop(QPointer<LiveTranscriptionController> self, Run run,
                                      CancellationToken token);
    QCoro::Task<void> sendAudioChunkWithRecovery(Run run, RealtimeAudioFrame frame, CancellationToken token);
    QCoro::Task<void> rotateIfBacklogged(Run run, qint64 queuedBytes);
    void recordSendLoopTiming(const Run& run, double lateMs, qint64 backlogBytes);
    void record(const Run& run, const RealtimeTranscriptionCheckpoint& checkpoint);
    void markTerminalFailure(const Run& run, const QString& message, const Session& session,
                             qint64 generation);
    void clearSessionState(const Run& run);
    static QCoro::Task<void> drainWatchdog(QPointer<LiveTranscriptionController> self, Run run,
                                           double drainStart, CancellationToken token);

    // Reconnect, replay and catch-up.
    QCoro::Task<bool> ensureConnectedSession(Run run, RealtimeAudioFrame pending, CancellationToken token);
    QCoro::Task<bool> replay(Run run, Session session, qint64 from, QList<RealtimeAudioFrame> frames,
                             bool catchUp, CancellationToken token);
    std::optional<QByteArray> sendable(const Run& run, const RealtimeAudioFrame& frame);
    QCoro::Task<void> send(Run run, QByteArray bytes, Session session);
    void noteSendProgress(const Run& run, qint64 through);
    std::optional<QByteArray> readLocalRecording(const Run& run, qint64 offset, qint64 count);
    qint64 replayFloor(const Run& run) const;
    void handleSendFailure(const Run& run, const std::exception_ptr& error, const Session& session,
                           qint64 generation);

    // Session events.
    void install(const Run& run, const Session& session);
    static QCoro::Task<void> consumeEvents(QPointer<LiveTranscriptionController> self, Run run,
                                           Session session, qint64 generation);
    static QCoro::Task<void> sendWatchdog(QPointer<LiveTranscriptionController> self, Run run,
                                          Session session, qint64 generation, CancellationToken token);
    bool apply(const Run& run, const RealtimeTranscriptionEvent& event, const Session& session,
               qint64 generation);
    void markInterruption(const Run& run, const QString& message, const Session& session, qint64 generation);
    std::optional<TranscriptionOutput>
    showingHeldWords(const Run& run, const std::optional<TranscriptionOutput>& output) const;
    void recordAcceptedBytes(const Run& run, qint64 bytes);
    void recordTranscriptLag(const Run& run, double heardUntil);
    void warnLag(const Run& run, const QString& kind, double seconds);

    // The transcript model, written only for the current run.
    void showConnecting(const Run& run);
    void showStreaming(const Run& run, const TranscriptionOutput& output);
    void showResumed(const Run& run);
    void showReconnecting(const Run& run, const std::optional<TranscriptionOutput>& output);
    void showFailed(const Run& run, const QString& message, const std::optional<TranscriptionOutput>& output);

    RecordingTranscriptModel& model_;
    const RealtimeTranscriptionProviderResolving& providers_;
    const AsyncClock& clock_;
    const UserDefaults& defaults_;
    const Limits limits_;
    const Logger log_;
    Run current_;
    std::optional<double> lastLagWarning_;
};

} // namespace corvel
