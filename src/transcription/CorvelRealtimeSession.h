#pragma once

#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/AsyncResult.h"
#include "foundation/TaskHandle.h"
#include "platform/websocket/WebSocketClient.h"
#include "transcription/LiveTranscriptAssembly.h"
#include "transcription/RealtimeFrame.h"
#include "transcription/RealtimeSessionErrors.h"
#include "transcription/RealtimeTranscriptionRequest.h"
#include "transcription/RealtimeTranscriptionSession.h"

#include <QDateTime>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace corvel {

// One WebSocket connection to the service's realtime transcription endpoint, carrying one stretch of a
// recording. Lives on the main thread: its tasks are coroutines there, so its state changes only between
// suspensions and needs no lock. Made shared because its running tasks keep it alive until they end.
class CorvelRealtimeSession final : public RealtimeTranscriptionSession,
                                    public std::enable_shared_from_this<CorvelRealtimeSession> {
public:
    struct Options {
        const AsyncClock* clock = nullptr; // required; outlives the session
        // Resolves message keys; TranscriptionText::localizer(defaults) in the app, the system language
        // when empty.
        RealtimeSessionErrors::Localizer localizer;
        WebSocketClientOptions socket;
    };

    // The connection is under way when this returns.
    static std::shared_ptr<CorvelRealtimeSession> start(QUrl endpoint, const QString& token,
                                                        RealtimeTranscriptionRequest request,
                                                        double startHoldTimeout, Options options);
    ~CorvelRealtimeSession() override;

    RealtimeEventStream events() const override { return events_; }
    RealtimeTranscriptionCheckpoint checkpoint() const override;
    double resumeOffset() const override;
    std::optional<qint64> liveFromBytes() const override { return state_.liveFromBytes; }

    QCoro::Task<void> sendAudioChunk(QByteArray chunk) override;
    QCoro::Task<void> finish() override;
    QCoro::Task<void> cancel() override;
    bool cancelIfActive() override;

    // Handles one server message; true when the stream is over.
    bool handle(const QByteArray& bytes);
    // Seconds `finish()` waits for the service before giving up.
    double finishWait() const;

    const QString& clientIDLabel() const { return clientIDLabel_; }
    double bytesPerSecond() const { return bytesPerSecond_; }
    double streamStartSeconds() const { return streamStartSeconds_; }

    static constexpr double connectGuardSeconds = 20;
    static constexpr double keepaliveSeconds = 20;
    static constexpr double drainSeconds = 25;
    // The service answers every audio frame: its answers wait for the next frame, a tenth of a second
    // of audio later, so the main thread reads them on the turn that sends it instead of waking for
    // them in between. Past this, what waits is read anyway.
    static constexpr std::chrono::milliseconds answerHold{150};

private:
    // Where a replayed catch-up was heard, when the transcript runs past the live point; none otherwise.
    std::optional<double> catchUpPoint() const;
    struct SessionState {
        std::optional<RealtimeTranscriptionSessionError> terminalError;
        bool eventsClosed = false;
        std::optional<RealtimeTranscriptionSessionError> drainingError;
        std::optional<QDateTime> drainStartedAt;
        qsizetype finalTokensAtDrainStart = 0;
        qint64 bytesSent = 0;
        std::optional<qint64> acceptedBytes;
        std::optional<qint64> storedBytes;
        std::optional<qint64> savedBytes;
        std::optional<QString> errorCode;
        std::optional<double> retryAfter;
        bool closeReported = false;
        bool started = false;
        std::optional<qint64> liveFromBytes;
        std::optional<double> maxCatchUpSeconds;
        std::vector<AsyncResult<void>> startWaiters;
        bool cancelledByClient = false;
        std::optional<QDateTime> finishSentAt;
        std::optional<QDateTime> finishedReceivedAt;
    };

    CorvelRealtimeSession(QUrl endpoint, const QString& token, const RealtimeTranscriptionRequest& request,
                          double startHoldTimeout, Options options);
    void launch();

    QCoro::Task<void> connectTask(CancellationToken token);
    QCoro::Task<void> receiveLoop(CancellationToken token);
    QCoro::Task<void> keepaliveLoop(CancellationToken token);
    QCoro::Task<void> startTimeout(CancellationToken token);
    QCoro::Task<void> waitUntilStarted();
    QCoro::Task<void> awaitReceiveEnd() const;
    QCoro::Task<void> closeAfter(double seconds, quint16 code, CancellationToken token);

    void handleByteAcknowledgements(const RealtimeFrame& frame);
    void handleTurns(const RealtimeFrame& frame, bool isFinal);
    void handleError(const RealtimeFrame& frame);
    void handleStarted(const RealtimeFrame& frame);
    bool handleFinished();
    void beginDrain(const RealtimeTranscriptionSessionError& error);

    void failSession(const RealtimeTranscriptionSessionError& error);
    void cancelTransport();
    void endEvents();
    void releaseStartWaiters(const std::exception_ptr& error);
    void reportClose(const QString& outcome);
    RealtimeTranscriptionSessionError diagnosedSessionError(const std::exception_ptr& error,
                                                            const QString& operation) const;
    RealtimeTranscriptionSessionError classifySocketFailure(const std::exception_ptr& error,
                                                            const QString& operation) const;
    std::optional<int> socketCloseCode() const;

    const QUrl endpoint_;
    const QStringList protocols_;
    const std::optional<QString> startText_;
    const double startHoldTimeout_;
    const double resumeFrom_;
    const QString clientIDLabel_;
    const double bytesPerSecond_;
    const double streamStartSeconds_;
    const AsyncClock& clock_;
    const RealtimeSessionErrors errors_;
    const Logger log_;

    RealtimeEventStream events_;
    std::unique_ptr<WebSocketClient> socket_;
    SessionState state_;
    LiveTranscriptAssembly transcript_;

    TaskHandle<void> connect_;
    TaskHandle<void> receive_;
    TaskHandle<void> keepalive_;
    TaskHandle<void> startTimeout_;
    TaskHandle<void> drainWatchdog_;
};

} // namespace corvel
