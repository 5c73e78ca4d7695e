/*
 * Carries recorded audio to a realtime session and the session's text to the transcript model,
 * reconnecting when a session drops. start opens a session and returns the sink that fills a
 * queue; sendLoop paces and sends its frames, while consumeEvents applies what comes back. finish
 * drains the queue and builds the result; cancel discards the run. The coroutines share a run and
 * hold the controller weakly, so they check self and run->ended after waits. sessionGeneration
 * rises whenever a session is installed or given up, which lets late results of an earlier one be
 * recognised.
 */
#include "transcription/LiveTranscriptionController.h"

#include "api/APIError.h"
#include "audio/LocalRecordingPCMReader.h"
#include "foundation/AppError.h"
#include "foundation/DescribedError.h"
#include "foundation/Text.h"
#include "transcription/LiveTranscriptAssembly.h"
#include "transcription/RealtimeResumePlan.h"
#include "transcription/RealtimeTranscriptionSessionError.h"
#include "transcription/RecordingTranscriptModel.h"
#include "transcription/TranscriptionText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace corvel {

namespace {

constexpr double kFrameSeconds = 0.5;
// Paces are multiples of real time: at 3.0, half a second of audio is given about 167 ms; at the
// catch-up pace of 40 it is given 12.5 ms.
constexpr double kLivePace = 3.0;
constexpr double kLargeBacklogPace = 1.1;
constexpr double kCatchUpPace = 40.0;
constexpr double kLargeBacklogSeconds = 60.0;
constexpr double kRotationBacklogSeconds = 10.0;
constexpr double kRotationSpacingSeconds = 60.0;
constexpr double kSendBacklogWarningSeconds = 10.0;
constexpr double kTranscriptLagWarningSeconds = 20.0;
constexpr double kLagWarningSilenceSeconds = 300.0;

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<QString> trimmed(const QString& text) {
    return text::trimmedNonEmpty(QStringView(text));
}

// The error's own description for logs.
QString describe(const std::exception_ptr& error, const UserDefaults& defaults) {
    // The handlers go from the specific types to std::exception, as the first match wins. An
    // unknown type gives an empty string, for which userMessage has its own fallback text.
    try {
        std::rethrow_exception(error);
    } catch (const RealtimeTranscriptionSessionError& e) {
        return e.message();
    } catch (const AppError& e) {
        return e.errorDescription(defaults);
    } catch (const APIError& e) {
        return e.errorDescription(defaults);
    } catch (const DescribedError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

QString oneDecimal(double value) {
    return text::cNumber(value, 1);
}

// A delay as a decimal number with at least one fractional digit: 0.0, 0.5, 30.0.
QString delayText(double seconds) {
    const QString shortest = text::cNumber(seconds);
    return shortest.contains(QLatin1Char('.')) ? shortest : text::cNumber(seconds, 1);
}

// Starts a main-thread task nobody waits for; it keeps the session alive until its cancel has ended.
void cancelDetached(std::shared_ptr<RealtimeTranscriptionSession> session) {
    if (session)
        TaskHandle<void>::start([session](const CancellationToken&) { return session->cancel(); });
}

} // namespace

LiveTranscriptionController::LiveTranscriptionController(
    RecordingTranscriptModel& model, const RealtimeTranscriptionProviderResolving& providers,
    const AsyncClock& clock, const UserDefaults& defaults, Limits limits, QObject* parent)
    : QObject(parent)
    , model_(model)
    , providers_(providers)
    , clock_(clock)
    , defaults_(defaults)
    , limits_(limits)
    , log_(AppLogger::network()) {}

LiveTranscriptionController::~LiveTranscriptionController() {
    // Tasks hold the run, not the controller: end them and let go of the sessions.
    if (current_) {
        // The flag is set before the queue is closed and the tasks are cancelled, so a coroutine
        // resumed by those steps leaves at its next check.
        current_->ended = true;
        if (current_->audioQueue)
            current_->audioQueue->close();
        current_->sendTask.cancel();
        current_->sendWatchdog.cancel();
        cancelDetached(std::exchange(current_->session, nullptr));
        cancelDetached(std::exchange(current_->disconnectedSession, nullptr));
    }
}

QString LiveTranscriptionController::drainStalledMessage() {
    return QStringLiteral(
        "Live transcription could not drain queued audio because sending stalled. Some audio was "
        "not transcribed; the local recording is preserved.");
}

// MARK: start, finish, cancel

QCoro::Task<std::optional<LiveTranscriptionController::AudioSink>>
LiveTranscriptionController::start(double sampleRate, QUuid clientID,
                                   std::optional<TranscriptionContext> context,
                                   std::optional<QString> title) {
    const QPointer self(this);
    // The earlier run is ended before a new one is opened. The wait can outlive the controller, so
    // members may be touched again only after self has been checked.
    co_await cancel();
    if (!self)
        co_return std::nullopt;

    const std::shared_ptr<RealtimeTranscriptionProvider> provider = providers_.resolveProvider();
    const int rate = static_cast<int>(std::lround(sampleRate));
    RealtimeTranscriptionRequest request;
    request.includeSpeakerDiarization = provider->capabilities().supportsSpeakerDiarization;
    request.audioFormat = QStringLiteral("pcm_s16le");
    request.sampleRate = rate;
    request.numChannels = 1;
    request.languageHints = {QStringLiteral("en"), QStringLiteral("id")};
    request.clientID = clientID;
    request.resumeFrom = 0;
    request.context = std::move(context);
    request.title = std::move(title);

    Session session;
    std::exception_ptr failure;
    try {
        session = co_await provider->makeSession(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the controller gone nobody would own the new session, so it is cancelled here. After a
    // failed open it is null, which cancelDetached ignores.
    if (!self) {
        cancelDetached(session);
        co_return std::nullopt;
    }
    // A failed first open is not retried. No run exists then; finish takes the failure message
    // from the model's state.
    if (failure) {
        log_.error(QStringLiteral("Live transcript setup failed: ") + describe(failure, defaults_));
        model_.setState(RecordingTranscriptModel::State::failed(userMessage(failure)));
        model_.setText({});
        co_return std::nullopt;
    }

    auto run = std::make_shared<LiveTranscriptionRun>();
    run->provider = provider;
    run->request = request;
    run->sampleRate = rate;
    run->audioQueue = std::make_shared<RealtimeAudioQueue>(
        limits_.sendQueueMemoryBytes, static_cast<qint64>(rate * 2.0 * limits_.wakeBatchSeconds));
    // Sizes count two bytes per sample on one channel: 16000 Hz gives 32000 bytes per second and a
    // frame limit of 16000. The lower limits keep later divisions away from zero and leave room
    // for one sample.
    run->delivery.bytesPerSecond = std::max(1.0, rate * 2.0);
    run->frameByteLimit = std::max<qint64>(2, static_cast<qint64>(rate * 2.0 * kFrameSeconds));
    run->replayCapacity = std::max<qint64>(2, static_cast<qint64>(rate * 2.0 * limits_.replayWindowSeconds));
    // The run becomes current before showConnecting, which changes the model only for the current
    // run. The session is installed before the send loop starts, since a loop that finds no
    // session would open one itself.
    current_ = run;
    install(run, session);
    showConnecting(run);
    run->sendTask = TaskHandle<void>::start(
        [self, run](const CancellationToken& token) { return sendLoop(self, run, token); });

    // The sink holds the queue alone, not the run or the controller, so it stays callable after
    // both are gone.
    const std::shared_ptr<RealtimeAudioQueue> queue = run->audioQueue;
    AudioSink sink = [queue](QByteArrayView chunk) {
        if (!chunk.isEmpty())
            queue->append(chunk);
    };
    co_return sink;
}

void LiveTranscriptionController::readBacklog(const QString& wavPath) {
    if (!current_)
        return;
    readBacklog(std::make_shared<LocalRecordingPCMReader>(wavPath, current_->request.sampleRate,
                                                          current_->request.numChannels));
}

// Works only after start has made a run; before that the call does nothing. The source is set
// before the queue is told to read back, because frames on disk are fetched through
// localRecording.
void LiveTranscriptionController::readBacklog(std::shared_ptr<RecordingPCMSource> source) {
    if (!current_ || !current_->audioQueue)
        return;
    current_->localRecording = std::move(source);
    current_->audioQueue->setReadsBackFromDisk();
}

// Ends the run in a fixed order: close the queue, let the send loop drain it, finish the session,
// wait for its last events, then build the result. Reconnects are still possible during the drain,
// because isFinishing is set only after it.
QCoro::Task<LiveTranscriptionResult> LiveTranscriptionController::finish() {
    const QPointer self(this);
    const Run run = current_;
    // Without a run, or when another finish has already taken it, the answer comes from the model.
    // The model is reset here only when there is no run, as the other finish still needs it and
    // resets it itself.
    if (!run || run->finishTaken) {
        LiveTranscriptionResult result;
        if (model_.state().kind == RecordingTranscriptModel::State::Kind::failed)
            result.failureMessage = model_.state().message;
        result.output = model_.output();
        if (!run)
            model_.reset();
        co_return result;
    }
    // Set before the first wait, so that a second finish or a cancel arriving meanwhile leaves
    // this run to the present call.
    run->finishTaken = true;
    if (run->audioQueue)
        run->audioQueue->close();
    // Clearing the position makes the first send of the drain count as an advance, whatever was
    // sent before. The advance time starts at now, which gives the drain its full idle allowance.
    run->drainSentThrough.reset();
    run->lastDrainAdvanceAt = now();
    run->isDraining = true;
    const double drainStart = now();
    // While isDraining is set, the per-session send watchdog retires and this one takes over; it
    // measures idle time from the last audio sent, across reconnects.
    const TaskHandle<void> watchdog =
        TaskHandle<void>::start([self, run, drainStart](const CancellationToken& token) {
            return drainWatchdog(self, run, drainStart, token);
        });

    if (run->sendTask.isValid()) {
        const TaskHandle<void> sendTask = run->sendTask;
        try {
            co_await sendTask.result();
        } catch (...) {
        }
    }
    watchdog.cancel();
    run->isDraining = false;
    run->sendTask = {};
    run->isFinishing = true;

    // This can be null after a terminal failure or an interruption, in which case there is nothing
    // to finish and the result is built from what the run has kept.
    const Session finished = run->session;
    if (finished && self) {
        // The exception is stored and handled after the try block, because C++ allows no co_await
        // inside a handler and the cancel below has to be awaited.
        std::exception_ptr failure;
        try {
            co_await finished->finish();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && self) {
            run->didInterrupt = true;
            if (!run->interruptionMessage)
                run->interruptionMessage = userMessage(failure);
            log_.notice(QStringLiteral("Live transcript finish failed: ") + describe(failure, defaults_));
            co_await finished->cancel();
        }
        if (self)
            record(run, finished->checkpoint());
    }
    // Waiting for the event task lets the session's last outputs reach run->output before the
    // result is read from it.
    if (run->eventTask.isValid()) {
        const TaskHandle<void> eventTask = run->eventTask;
        try {
            co_await eventTask.result();
        } catch (...) {
        }
    }
    if (run->disconnectedSession && run->disconnectedSession != finished) {
        const Session disconnected = run->disconnectedSession;
        co_await disconnected->cancel();
    }

    LiveTranscriptionResult result;
    // A terminal failure takes precedence over an interruption, and that over failedMessage. A
    // successful reconnect does not clear didInterrupt, so a run that dropped and recovered still
    // reports its latest interruption.
    if (run->terminalFailureMessage)
        result.failureMessage = run->terminalFailureMessage;
    else if (run->didInterrupt)
        result.failureMessage =
            run->interruptionMessage.value_or(QStringLiteral("Live transcription was interrupted."));
    else
        result.failureMessage = run->failedMessage;
    result.output = run->output;
    RealtimeDeliveryReport delivery = run->delivery;
    if (run->audioQueue) {
        const RealtimeAudioQueue::Counters counters = run->audioQueue->counters();
        // The captured total includes the bytes the queue turned away, which are also reported on
        // their own.
        delivery.capturedBytes = counters.appended + counters.rejected;
        delivery.capturedAfterRealtimeEndedBytes = counters.rejected;
    }
    delivery.lastFinalEnd = run->resumeOffset;
    result.delivery = delivery;
    if (self) {
        // This has to be asked before clearSessionState, which takes the run out of current_. A
        // run already replaced must not reset the model of its successor.
        const bool wasCurrent = isCurrent(run);
        clearSessionState(run);
        if (wasCurrent)
            model_.reset();
    }
    co_return result;
}

std::optional<QString> LiveTranscriptionController::terminalFailureMessage() const {
    return current_ ? current_->terminalFailureMessage : std::nullopt;
}

QCoro::Task<void> LiveTranscriptionController::cancel() {
    const QPointer self(this);
    const Run run = current_;
    if (!run)
        co_return;
    if (run->finishTaken) {
        // The stop path drains and resets it; the next recording only takes its place.
        current_ = nullptr;
        co_return;
    }
    // From here on the end of the event stream counts as expected and is not reported as an
    // interruption.
    run->isFinishing = true;
    if (run->audioQueue)
        run->audioQueue->close();
    run->sendTask.cancel();
    run->sendWatchdog.cancel();
    run->sendStartedAt.reset();
    run->eventTask.cancel();
    // Both sessions are taken out of the run before the first wait, so another path that resumes
    // meanwhile finds none to send on or cancel again.
    const Session session = std::exchange(run->session, nullptr);
    const Session disconnected = std::exchange(run->disconnectedSession, nullptr);
    if (session)
        co_await session->cancel();
    if (disconnected && disconnected != session)
        co_await disconnected->cancel();
    // The tasks are awaited after the sessions have been cancelled, so neither still works on the
    // run when it is cleared. Their errors no longer matter.
    const std::array<TaskHandle<void>, 2> tasks{run->sendTask, run->eventTask};
    for (const TaskHandle<void>& task : tasks) {
        if (!task.isValid())
            continue;
        try {
            co_await task.result();
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    const bool wasCurrent = isCurrent(run);
    clearSessionState(run);
    if (wasCurrent)
        model_.reset();
}

// Marks the run as ended and lets go of its sessions, replay audio, recording and task handles.
// Output, messages and delivery figures stay; finish has copied what it needs before calling this.
// Raising the generation turns away callers that still hold the old number.
void LiveTranscriptionController::clearSessionState(const Run& run) {
    run->ended = true;
    run->sendWatchdog.cancel();
    run->sendWatchdog = {};
    run->sendStartedAt.reset();
    run->lastAudioSentAt.reset();
    run->drainSentThrough.reset();
    run->lastDrainAdvanceAt.reset();
    run->isDraining = false;
    ++run->sessionGeneration;
    run->replay = RealtimeReplayMemory();
    run->localRecording.reset();
    run->session.reset();
    run->disconnectedSession.reset();
    run->sendTask = {};
    run->eventTask = {};
    if (current_ == run)
        current_ = nullptr;
}

// MARK: send loop

QCoro::Task<void> LiveTranscriptionController::sendLoop(QPointer<LiveTranscriptionController> self, Run run,
                                                        CancellationToken token) {
    const std::shared_ptr<RealtimeAudioQueue> queue = run->audioQueue;
    const double bytesPerSecond = run->sampleRate * 2.0;
    // The pause after a frame is served before the next frame, and only when there is one: live
    // audio wakes the loop once per wake batch (100 ms), well after the pause of such a frame has
    // passed, so the steady state sleeps never and the main thread wakes once per batch instead of
    // twice. The frames and the rate are those of sleeping right after each send.
    std::optional<double> nextFrameAt;
    try {
        // One notification can stand for many frames, so the inner loop pops until the queue gives
        // none and only then waits again.
        while (co_await queue->nextNotification(token)) {
            for (;;) {
                if (!self || run->ended)
                    co_return;
                if (nextFrameAt && queue->counters().backlog() > 0) {
                    const double pause = std::max(0.0, *nextFrameAt - self->now());
                    nextFrameAt.reset();
                    if (pause > 0) {
                        const double t1 = self->now();
                        // The clock is bound before the wait, so that the sleep does not go
                        // through self, which may become null meanwhile.
                        const AsyncClock& clock = self->clock_;
                        std::exception_ptr sleepFailure;
                        try {
                            co_await clock.sleep(pause, token);
                        } catch (const CancellationError&) {
                            co_return;
                        } catch (...) {
                            sleepFailure = std::current_exception();
                        }
                        if (!self || run->ended)
                            co_return;
                        if (sleepFailure) {
                            self->markTerminalFailure(run, self->userMessage(sleepFailure), run->session,
                                                      run->sessionGeneration);
                            co_return;
                        }
                        // The overshoot of the sleep is recorded as delay: a pause of 100 ms that
                        // took 130 ms counts as 30 ms.
                        const double lateMs = std::max(0.0, (self->now() - t1) * 1000.0 - pause * 1000.0);
                        self->recordSendLoopTiming(run, lateMs, queue->counters().backlog());
                    }
                }
                std::optional<RealtimeAudioFrame> frame;
                try {
                    // An error from the queue ends live transcription for this run; the loop does
                    // not skip the frame and go on.
                    frame = queue->pop(run->frameByteLimit);
                } catch (const RealtimeTranscriptionSessionError&) {
                    self->markTerminalFailure(run, self->userMessage(std::current_exception()), run->session,
                                              run->sessionGeneration);
                    co_return;
                }
                if (!frame)
                    break;
                if (token.isCancelled())
                    co_return;
                // The size is read now because the frame is moved into the send below, while the
                // pacing still needs it.
                const qint64 frameSize = frame->size();
                // The frame already popped is no longer in the backlog, so its size is added back
                // before the decision.
                co_await self->rotateIfBacklogged(run, frameSize + queue->counters().backlog());
                if (!self || run->ended)
                    co_return;
                // Time runs from before the send, so a slow send uses up its own pause and does
                // not lower the pace further.
                const double t0 = self->now();
                co_await self->sendAudioChunkWithRecovery(run, std::move(*frame), token);
                if (!self || run->ended || run->terminalFailureMessage || token.isCancelled())
                    co_return;

                const qint64 backlog = queue->counters().backlog();
                double speed = kLivePace;
                // Until the stream offset reaches the live point, the fast pace holds. Past it the
                // mark is cleared and the pace depends on the backlog: 3.0 up to 60 s of queued
                // audio, 1.1 beyond that.
                if (run->catchUpUntil && run->streamOffset() < *run->catchUpUntil) {
                    speed = kCatchUpPace;
                } else {
                    run->catchUpUntil.reset();
                    speed = static_cast<double>(backlog) / bytesPerSecond <= kLargeBacklogSeconds
                                ? kLivePace
                                : kLargeBacklogPace;
                }
                // A 16000-byte frame at 32000 bytes per second makes the next one due 167 ms after
                // t0 at pace 3, or 12.5 ms at pace 40.
                nextFrameAt = t0 + static_cast<double>(frameSize) / (speed * bytesPerSecond);
                self->recordSendLoopTiming(run, 0, backlog);
            }
        }
    } catch (const CancellationError&) {
    }
}

// Keeps hold of one frame until it is sent, the run ends or the task is cancelled. Each round
// makes sure of a session first, which may include replaying older audio, so the frame goes out
// after everything that precedes it.
QCoro::Task<void> LiveTranscriptionController::sendAudioChunkWithRecovery(Run run, RealtimeAudioFrame frame,
                                                                          CancellationToken token) {
    if (frame.size() == 0)
        co_return;
    const QPointer self(this);
    while (!token.isCancelled() && !run->terminalFailureMessage && !run->ended) {
        const bool connected = co_await ensureConnectedSession(run, frame, token);
        if (!self || run->ended)
            co_return;
        if (!connected || !run->session) {
            // Every way back here has waited (a reconnect delay) or ended the run; a run that can no
            // longer connect at all ends the loop instead of retrying at once.
            if (run->terminalFailureMessage || token.isCancelled() || !run->provider)
                co_return;
            continue;
        }
        const Session session = run->session;
        // The number is compared after the send: if it has changed, another path has given this
        // session up and has already dealt with the loss.
        const qint64 generation = run->sessionGeneration;
        // Asked anew in each round, because whether a frame on disk may be sent depends on the
        // catch-up point of the session now in use.
        const std::optional<QByteArray> bytes = sendable(run, frame);
        if (!bytes)
            co_return;
        run->sendStartedAt = now();
        std::exception_ptr failure;
        try {
            co_await session->sendAudioChunk(*bytes);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || run->ended)
            co_return;
        if (run->sessionGeneration == generation)
            run->sendStartedAt.reset();
        // Only a frame that was sent enters the replay memory. A failed one stays with this loop,
        // so after a reconnect it is not sent both as replay and as the pending frame.
        if (!failure) {
            run->delivery.sentBytes += bytes->size();
            run->replay.append(*bytes);
            noteSendProgress(run, run->streamOffset());
            if (session == run->session)
                showResumed(run);
            // The capacity limit applies even when little has been saved: with an offset of
            // 1000000, a capacity of 400000 and a floor of 300000, audio before 600000 is dropped.
            // Without a saved position the floor counts as 0.
            const qint64 floor = run->lastSaved ? replayFloor(run) : 0;
            run->replay.trim(std::max(floor, run->streamOffset() - run->replayCapacity));
            co_return;
        }
        // A cancelled send ends the loop when the task was cancelled or the session is still the
        // same. If the session was given up meanwhile, for example by the send watchdog, the frame
        // is tried on the next one.
        if (isCancellation(failure)) {
            if (token.isCancelled() || run->sessionGeneration == generation)
                co_return;
            continue;
        }
        if (run->sessionGeneration == generation)
            handleSendFailure(run, failure, session, generation);
    }
}

// Gives up a working session when much audio is queued, so that the next send opens a new one that
// can catch up at the faster pace. It opens nothing itself. It needs a saved and an acknowledged
// position, which decide where the new session may resume.
QCoro::Task<void> LiveTranscriptionController::rotateIfBacklogged(Run run, qint64 queuedBytes) {
    if (!run->session || run->isFinishing || run->catchUpUntil || !run->lastSaved || !run->lastAck)
        co_return;
    const int channels = std::max(1, run->request.numChannels);
    const double queuedSeconds =
        static_cast<double>(queuedBytes) / std::max(1.0, 2.0 * run->request.sampleRate * channels);
    if (queuedSeconds < kRotationBacklogSeconds)
        co_return;
    // The previous catch-up has to be saved first, to within two samples per channel of its live
    // point: 4 bytes for mono.
    if (run->lastCatchUpLivePoint && *run->lastSaved + 4 * channels < *run->lastCatchUpLivePoint)
        co_return;
    if (run->lastRotation && now() - *run->lastRotation < kRotationSpacingSeconds)
        co_return;
    run->lastRotation = now();
    const Session old = run->session;
    // Taken before the session is let go, because its text moves to completedOutput and its
    // provisional words are handed to the next session.
    const RealtimeTranscriptionCheckpoint checkpoint = old->checkpoint();
    record(run, checkpoint);
    if (checkpoint.output)
        run->completedOutput = merge(run->completedOutput, *checkpoint.output);
    run->heldWords = checkpoint.provisionalWords;
    // Clearing the session and raising the generation before the awaited cancel makes the end of
    // the old event stream harmless: markInterruption then sees a stale number.
    run->session = nullptr;
    ++run->sessionGeneration;
    if (const std::optional<TranscriptionOutput> shown = showingHeldWords(run, run->completedOutput))
        showStreaming(run, *shown);
    run->delivery.catchUpRotations += 1;
    log_.notice(QStringLiteral("realtime.catch_up_rotate backlog_s=") + oneDecimal(queuedSeconds));
    co_await old->cancel();
}

void LiveTranscriptionController::recordSendLoopTiming(const Run& run, double lateMs, qint64 backlogBytes) {
    const double backlogSeconds = static_cast<double>(backlogBytes) / run->delivery.bytesPerSecond;
    run->delivery.maxSendBacklogSeconds = std::max(run->delivery.maxSendBacklogSeconds, backlogSeconds);
    run->delivery.maxMainThreadDelayMs = std::max(run->delivery.maxMainThreadDelayMs, lateMs);
    if (backlogSeconds >= kSendBacklogWarningSeconds)
        warnLag(run, QStringLiteral("send_backlog"), backlogSeconds);
}

// Positions and byte counts only grow here, so an older checkpoint can't take back what is known;
// negative values of stored and saved bytes are ignored. The catch-up limit and the codes take the
// latest value given. The resume offset and accepted bytes come first because replayFloor depends
// on them when the saved position trims the replay.
void LiveTranscriptionController::record(const Run& run, const RealtimeTranscriptionCheckpoint& checkpoint) {
    run->resumeOffset = std::max(run->resumeOffset, checkpoint.resumeOffset);
    if (checkpoint.maxCatchUpSeconds)
        run->serverCatchUpLimitSeconds = checkpoint.maxCatchUpSeconds;
    if (checkpoint.acceptedBytes)
        recordAcceptedBytes(run, *checkpoint.acceptedBytes);
    if (checkpoint.storedBytes && *checkpoint.storedBytes >= 0)
        run->delivery.storedBytes = std::max(run->delivery.storedBytes.value_or(0), *checkpoint.storedBytes);
    if (checkpoint.savedBytes && *checkpoint.savedBytes >= 0) {
        run->lastSaved = std::max(run->lastSaved.value_or(0), *checkpoint.savedBytes);
        run->replay.trim(replayFloor(run));
    }
    if (checkpoint.closeCode)
        run->delivery.lastCloseCode = checkpoint.closeCode;
    if (checkpoint.errorCode)
        run->delivery.lastErrorCode = checkpoint.errorCode;
}

// Ends live transcription for the run without a further reconnect. A call with a stale generation,
// or for a session that is no longer current, does nothing; a null session stands for the current
// one. The first call raises the generation, so a second with the same number has no effect.
void LiveTranscriptionController::markTerminalFailure(const Run& run, const QString& message,
                                                      const Session& session, qint64 generation) {
    if (run->ended || generation != run->sessionGeneration)
        return;
    if (session && session != run->session)
        return;
    run->sendWatchdog.cancel();
    run->sendStartedAt.reset();
    const Session target = session ? session : run->session;
    std::optional<TranscriptionOutput> shown;
    if (target) {
        const RealtimeTranscriptionCheckpoint checkpoint = target->checkpoint();
        record(run, checkpoint);
        if (checkpoint.output) {
            TranscriptionOutput merged = merge(run->completedOutput, *checkpoint.output);
            // The checkpoint's text is shown only when it is longer than what is there, so a
            // failure doesn't shorten the visible transcript.
            if ((!run->output && !merged.transcript.isEmpty()) ||
                (run->output && merged.transcript.size() > run->output->transcript.size()))
                shown = std::move(merged);
        }
    }
    run->terminalFailureMessage = message;
    run->delivery.realtimeEndedAt = clock_.now();
    if (run->disconnectedSession && run->disconnectedSession != target)
        cancelDetached(run->disconnectedSession);
    // The session is cancelled without waiting but stays reachable here, so finish can still await
    // its cancel.
    run->disconnectedSession = target;
    cancelDetached(target);
    run->session = nullptr;
    ++run->sessionGeneration;
    if (run->audioQueue)
        run->audioQueue->close();
    showFailed(run, message, shown);
    log_.error(QStringLiteral("Live transcript stopped: ") + message);
    // Emitted last, so that a directly connected slot finds the run and the model already in their
    // failed state.
    if (isCurrent(run)) {
        Q_EMIT terminalFailure();
    }
}

// Ends a drain that makes no headway. Each send pushes the deadline on, so a long queue may take
// as long as it needs while audio keeps moving.
QCoro::Task<void> LiveTranscriptionController::drainWatchdog(QPointer<LiveTranscriptionController> self,
                                                             Run run, double drainStart,
                                                             CancellationToken token) {
    const LiveTranscriptionController* const controller = self.get();
    if (controller == nullptr)
        co_return;
    const AsyncClock* clock = &controller->clock_;
    const double timeout = controller->limits_.stopDrainIdleTimeout;
    double wait = timeout;
    for (;;) {
        try {
            co_await clock->sleep(wait, token);
        } catch (const CancellationError&) {
            co_return;
        }
        if (!self || token.isCancelled() || run->ended)
            co_return;
        // Sends before the drain don't count. With a timeout of 10 s, a drain begun at 100 and a
        // last send at 106, the check at 110 finds 4 s idle and waits 6 s more.
        const double reference = std::max(run->lastAudioSentAt.value_or(drainStart), drainStart);
        const double idle = self->now() - reference;
        if (idle < timeout) {
            // A rest below the clock's resolution would wake at once with the same idle time, for
            // ever: wait a millisecond at least.
            wait = std::max(timeout - idle, 0.001);
            continue;
        }
        // Copied because markTerminalFailure clears run->session. Cancelling the send task
        // afterwards releases finish, which is waiting for it.
        const Session session = run->session;
        self->markTerminalFailure(run, drainStalledMessage(), session, run->sessionGeneration);
        run->sendTask.cancel();
        if (session)
            co_await session->cancel();
        co_return;
    }
}

// MARK: reconnect, replay and catch-up

double LiveTranscriptionController::reconnectDelay(int attempt, std::optional<double> retryAfter) {
    // Attempts 1 to 6 wait 0, 0.5, 1, 2, 4 and 5 s, and later ones stay at 5. The server's wish is
    // held between 0 and 30 s and the longer wait wins: attempt 2 with a wish of 12 waits 12 s.
    const double base = attempt <= 1 ? 0.0 : std::min(5.0, 0.5 * std::pow(2.0, attempt - 2));
    const double server = std::min(30.0, std::max(0.0, retryAfter.value_or(0.0)));
    return std::max(base, server);
}

// When opening a session, an unknown error counts as final, unlike in handleSendFailure, where it
// leads to a reconnect. Of the API errors only transport ones are tried again.
bool LiveTranscriptionController::sessionOpenFailureIsRecoverable(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return e.kind() == APIError::Kind::transport;
    } catch (const RealtimeTranscriptionSessionError& e) {
        return e.isRecoverable();
    } catch (...) {
        return false;
    }
}

// Opens a session if the run has none, then replays the audio it still lacks. The pending frame is
// counted in the plan but not sent here; the caller sends it afterwards. True does not promise a
// session: one may have been lost on the way without ending the run, so the caller checks
// run->session as well.
QCoro::Task<bool> LiveTranscriptionController::ensureConnectedSession(Run run, RealtimeAudioFrame pending,
                                                                      CancellationToken token) {
    if (run->session)
        co_return true;
    if (run->terminalFailureMessage || run->ended || !run->provider)
        co_return false;
    const QPointer self(this);
    // The lost session is closed before a new one is opened. Its checkpoint is read after the
    // cancel, as its positions may have advanced since the interruption.
    if (const Session disconnected = std::exchange(run->disconnectedSession, nullptr)) {
        co_await disconnected->cancel();
        if (!self || run->ended)
            co_return false;
        record(run, disconnected->checkpoint());
    }
    // The count returns to 0 only when text arrives, not when a session opens, so sessions that
    // connect and drop without output keep waiting longer.
    const int attempt = ++run->recoveryAttempt;
    const double delay = reconnectDelay(attempt, run->pendingRetryAfter);
    run->pendingRetryAfter.reset();
    log_.notice(
        QStringLiteral("Live transcript reconnect attempt %1 after %2s").arg(attempt).arg(delayText(delay)));
    if (delay > 0) {
        const AsyncClock& clock = clock_;
        try {
            co_await clock.sleep(delay, token);
        } catch (const CancellationError&) {
            co_return false;
        }
        if (!self)
            co_return false;
    }
    if (token.isCancelled() || run->ended || run->terminalFailureMessage)
        co_return false;

    RealtimeTranscriptionRequest request = run->request;
    request.resumeFrom = run->resumeOffset;
    request.heldWords = run->heldWords;
    // Trim, start and chunks are taken together, before the next wait. Events may trim run->replay
    // while the session is being opened, but the plan and the audio sent must describe the same
    // stretch.
    const qint64 floor = replayFloor(run);
    run->replay.trim(floor);
    const qint64 replayStart = run->replay.start();
    const std::deque<QByteArray> chunks = run->replay.chunks(); // shares the buffers
    const RealtimeAudioQueue::Counters counters =
        run->audioQueue ? run->audioQueue->counters() : RealtimeAudioQueue::Counters{};
    RealtimeResumePlan::Input input;
    input.floor = floor;
    input.replayStart = replayStart;
    input.streamOffset = run->streamOffset();
    input.lastAck = run->lastAck;
    input.pendingFrameSize = pending.size();
    input.pendingOnDiskCount = pending.isOnDisk() ? pending.count : 0;
    input.queueBacklog = counters.backlog();
    input.queueOnDisk = counters.onDisk();
    // Reads the one sample just before the replay memory to find out whether the local recording
    // reaches that far.
    input.wavHoldsBelowMemory =
        replayStart >= 2 && run->localRecording && run->localRecording->read(replayStart - 2, 2).has_value();
    input.byteRate = run->byteRate();
    input.numChannels = run->request.numChannels;
    input.serverCatchUpLimitSeconds = run->serverCatchUpLimitSeconds;
    const RealtimeResumePlan plan = RealtimeResumePlan::decide(input);
    const double byteRate = run->byteRate();
    if (!plan.possible) {
        log_.notice(QStringLiteral("realtime.catch_up_impossible backlog_s=") +
                    oneDecimal(static_cast<double>(plan.backlog) / byteRate) + QStringLiteral(" on_disk_s=") +
                    oneDecimal(static_cast<double>(plan.onDisk) / byteRate) + QStringLiteral(" seam=") +
                    (plan.seam ? QStringLiteral("true") : QStringLiteral("false")));
        markTerminalFailure(run, plan.failureMessage, nullptr, run->sessionGeneration);
        co_return false;
    }
    request.resumeBytes = plan.resumeBytes;
    request.liveFromBytes = plan.liveFromBytes;

    Session session;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<RealtimeTranscriptionProvider> provider = run->provider;
        session = co_await provider->makeSession(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // The session is not installed yet, so nothing else would close it if the run ended during the
    // wait.
    if (!self || run->ended) {
        cancelDetached(session);
        co_return false;
    }
    if (failure) {
        if (isCancellation(failure))
            co_return false;
        const QString message = userMessage(failure);
        // A recoverable failure is marked as an interruption without a session. The caller then
        // comes round again with a higher attempt number and a longer wait.
        if (sessionOpenFailureIsRecoverable(failure))
            markInterruption(run, message, nullptr, run->sessionGeneration);
        else
            markTerminalFailure(run, message, nullptr, run->sessionGeneration);
        co_return false;
    }
    if (token.isCancelled() || run->terminalFailureMessage) {
        co_await session->cancel();
        co_return false;
    }
    // Installing comes first, so the watchdog and the event reader are in place. The empty chunk
    // then shows a failure to send before catch-up is set or audio is replayed.
    install(run, session);
    std::exception_ptr startFailure;
    try {
        co_await send(run, QByteArray(), session);
    } catch (...) {
        startFailure = std::current_exception();
    }
    if (!self || run->ended)
        co_return false;
    if (startFailure) {
        if (isCancellation(startFailure))
            co_return false;
        handleSendFailure(run, startFailure, session, run->sessionGeneration);
        co_return !run->terminalFailureMessage;
    }
    // An event or the watchdog may have removed the session while the empty chunk was under way;
    // the caller then tries again unless the run has failed.
    if (run->session != session)
        co_return !run->terminalFailureMessage;

    showResumed(run);
    bool catchUp = false;
    if (request.liveFromBytes) {
        const qint64 liveFrom = *request.liveFromBytes;
        // Catch-up holds only if the session reports the very live point that was requested.
        // Otherwise the mark is cleared, and replay runs at the live pace.
        if (session->liveFromBytes() == liveFrom) {
            run->catchUpUntil = liveFrom;
            run->lastCatchUpLivePoint = liveFrom;
            run->delivery.catchUpBytes += plan.catchUpAmount;
            const qint64 fromFile = (plan.resumePoint ? replayStart - *plan.resumePoint : 0) + plan.onDisk;
            log_.notice(QStringLiteral("realtime.catch_up seconds=") +
                        oneDecimal(static_cast<double>(plan.catchUpAmount) / byteRate) +
                        QStringLiteral(" from_local_file_s=") +
                        oneDecimal(static_cast<double>(fromFile) / byteRate));
            catchUp = true;
        } else {
            run->catchUpUntil.reset();
        }
    }
    if (!plan.resumePoint)
        co_return true;
    const qint64 resumePoint = *plan.resumePoint;
    // Audio older than the replay memory exists only in the local recording and is sent only to a
    // session that accepted catch-up. Leaving the gap out would shift what follows, so the run
    // ends here.
    if (resumePoint < replayStart && !catchUp) {
        log_.notice(QStringLiteral("realtime.replay_from_disk_refused from=%1 memory_from=%2")
                        .arg(resumePoint)
                        .arg(replayStart));
        markTerminalFailure(run, RealtimeResumePlan::fellBehindMessage(), session, run->sessionGeneration);
        co_return false;
    }
    QList<RealtimeAudioFrame> frames;
    // An even step keeps 16-bit samples whole. With a step of 16000, a resume point of 100000 and
    // memory from 120000, the disk frames are 16000 bytes at 100000 and 4000 at 116000; the chunks
    // in memory follow.
    const qint64 step = std::max<qint64>(2, run->frameByteLimit - run->frameByteLimit % 2);
    for (qint64 offset = resumePoint; offset < replayStart; offset += step)
        frames.append(RealtimeAudioFrame::onDisk(offset, std::min(step, replayStart - offset)));
    for (const QByteArray& bytes : RealtimeReplayMemory::coalesce(chunks, run->frameByteLimit))
        frames.append(RealtimeAudioFrame::audio(bytes));
    if (frames.isEmpty())
        co_return true;
    const bool replayed = co_await replay(run, session, resumePoint, std::move(frames), catchUp, token);
    co_return replayed;
}

// Sends older audio in stream order through send, not sendAudioChunkWithRecovery, which would add
// it to the replay memory and to sentBytes a second time. False means cancelled, ended or failed;
// a mere loss of the session gives true, and the caller reconnects.
QCoro::Task<bool> LiveTranscriptionController::replay(Run run, Session session, qint64 from,
                                                      QList<RealtimeAudioFrame> frames, bool catchUp,
                                                      CancellationToken token) {
    const QPointer self(this);
    const qint64 generation = run->sessionGeneration;
    const double byteRate = run->byteRate();
    const double speed = catchUp ? kCatchUpPace : kLivePace;
    const AsyncClock& clock = clock_;
    qint64 offset = from;
    for (const RealtimeAudioFrame& frame : frames) {
        if (token.isCancelled())
            co_return false;
        if (!run->session || run->session != session)
            co_return !run->terminalFailureMessage;
        QByteArray bytes = frame.bytes;
        // Disk frames are read when their turn comes, so a long replay does not load the whole
        // stretch into memory.
        if (frame.isOnDisk()) {
            const std::optional<QByteArray> read =
                run->localRecording ? readLocalRecording(run, frame.offset, frame.count) : std::nullopt;
            if (!read) {
                markTerminalFailure(
                    run,
                    QStringLiteral("Live transcription could not read back the local recording. Some "
                                   "audio was not transcribed; the local recording is preserved."),
                    session, run->sessionGeneration);
                co_return false;
            }
            bytes = *read;
        }
        const double started = now();
        std::exception_ptr failure;
        try {
            co_await send(run, bytes, session);
            if (!self)
                co_return false;
            offset += bytes.size();
            noteSendProgress(run, offset);
            // Time spent sending is taken off the pause: 16000 bytes at 32000 per second and pace
            // 40 allow 12.5 ms, so after a send of 5 ms the sleep is 7.5 ms.
            const double pause =
                std::max(0.0, static_cast<double>(bytes.size()) / (byteRate * speed) - (now() - started));
            co_await clock.sleep(pause, token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || run->ended)
            co_return false;
        if (failure) {
            if (isCancellation(failure))
                co_return false;
            if (run->sessionGeneration == generation)
                handleSendFailure(run, failure, session, generation);
            co_return !run->terminalFailureMessage;
        }
    }
    co_return true;
}

std::optional<QByteArray> LiveTranscriptionController::sendable(const Run& run,
                                                                const RealtimeAudioFrame& frame) {
    if (!frame.isOnDisk())
        return frame.bytes;
    // The whole frame has to lie before the live point: with catchUpUntil at 96000, 16000 bytes
    // from 80000 are accepted, but from 80002 they are refused. A refused or unreadable frame ends
    // the run.
    if (run->catchUpUntil && frame.offset + frame.count <= *run->catchUpUntil) {
        if (std::optional<QByteArray> bytes = readLocalRecording(run, frame.offset, frame.count))
            return bytes;
    }
    log_.notice(QStringLiteral("realtime.backlog_from_disk_refused offset=%1 catch_up=%2")
                    .arg(frame.offset)
                    .arg(run->catchUpUntil ? QStringLiteral("true") : QStringLiteral("false")));
    markTerminalFailure(run, RealtimeResumePlan::fellBehindMessage(), run->session, run->sessionGeneration);
    return std::nullopt;
}

// Notes when the send began, which is how the send watchdog sees a stall. The mark is cleared
// before an error is passed on, but only while the generation is unchanged, since it may otherwise
// belong to a later session.
QCoro::Task<void> LiveTranscriptionController::send(Run run, QByteArray bytes, Session session) {
    const QPointer self(this);
    const qint64 generation = run->sessionGeneration;
    run->sendStartedAt = now();
    std::exception_ptr failure;
    try {
        co_await session->sendAudioChunk(std::move(bytes));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && run->sessionGeneration == generation)
        run->sendStartedAt.reset();
    if (failure)
        std::rethrow_exception(failure);
}

void LiveTranscriptionController::noteSendProgress(const Run& run, qint64 through) {
    const double at = now();
    // Two clocks are kept. Audio sent again after a reconnect renews lastAudioSentAt, but the
    // advance time moves only when the position passes its former high point; markInterruption
    // relies on the latter.
    if (!run->drainSentThrough || *run->drainSentThrough < through) {
        run->drainSentThrough = through;
        run->lastDrainAdvanceAt = at;
    }
    run->lastAudioSentAt = at;
}

std::optional<QByteArray> LiveTranscriptionController::readLocalRecording(const Run& run, qint64 offset,
                                                                          qint64 count) {
    if (!run->localRecording)
        return std::nullopt;
    std::optional<QByteArray> bytes = run->localRecording->read(offset, count);
    if (bytes)
        run->delivery.localReadBytes += bytes->size();
    return bytes;
}

// Gives the byte before which audio need not be kept: the lowest of the resume time, the
// acknowledged and the saved position. Without an acknowledgement it is 0, so nothing is given up;
// a missing saved position sets no limit.
qint64 LiveTranscriptionController::replayFloor(const Run& run) const {
    double seconds = std::max(run->resumeOffset, 0.0);
    if (run->session)
        seconds = std::max(seconds, run->session->resumeOffset());
    const qint64 frame = 2 * std::max(1, run->request.numChannels);
    qint64 resumePoint = std::llround(seconds * run->byteRate());
    // Rounded down to a whole sample frame: for mono, 64001 becomes 64000, so a replay can't begin
    // in the middle of a sample.
    resumePoint -= resumePoint % frame;
    return std::min({resumePoint, run->lastAck.value_or(0), run->lastSaved.value_or(resumePoint)});
}

// Only a session error that calls itself unrecoverable ends the run; everything else counts as an
// interruption and leads to a reconnect.
void LiveTranscriptionController::handleSendFailure(const Run& run, const std::exception_ptr& error,
                                                    const Session& session, qint64 generation) {
    try {
        std::rethrow_exception(error);
    } catch (const RealtimeTranscriptionSessionError& e) {
        if (!e.isRecoverable()) {
            markTerminalFailure(run, e.message(), session, generation);
            return;
        }
    } catch (...) {
    }
    markInterruption(run, userMessage(error), session, generation);
}

// MARK: session events

void LiveTranscriptionController::install(const Run& run, const Session& session) {
    // The new number is taken first, because the watchdog and the event reader started below carry
    // it to tell their session from later ones. An earlier event reader is not cancelled here;
    // apply filters what it still delivers.
    const qint64 generation = ++run->sessionGeneration;
    run->session = session;
    run->delivery.sessions += 1;
    run->sendWatchdog.cancel();
    run->sendStartedAt.reset();
    const QPointer self(this);
    run->sendWatchdog =
        TaskHandle<void>::start([self, run, session, generation](const CancellationToken& token) {
            return sendWatchdog(self, run, session, generation, token);
        });
    run->eventTask = TaskHandle<void>::start([self, run, session, generation](const CancellationToken&) {
        return consumeEvents(self, run, session, generation);
    });
}

QCoro::Task<void> LiveTranscriptionController::consumeEvents(QPointer<LiveTranscriptionController> self,
                                                             Run run, Session session, qint64 generation) {
    const RealtimeEventStream events = session->events();
    bool ended = false;
    for (;;) {
        const std::optional<RealtimeTranscriptionEvent> event = co_await events.next();
        if (!event)
            break;
        if (!self || run->ended)
            co_return;
        // apply stands first so that it runs for each event even after ended has become true.
        ended = self->apply(run, *event, session, generation) || ended;
    }
    // A stream that stops without a closing event counts as a lost connection, unless the run is
    // finishing.
    if (self && !run->ended && !ended && !run->isFinishing)
        self->markInterruption(run, QStringLiteral("The live transcription connection closed unexpectedly."),
                               session, generation);
}

bool LiveTranscriptionController::apply(const Run& run, const RealtimeTranscriptionEvent& event,
                                        const Session& session, qint64 generation) {
    using Kind = RealtimeTranscriptionEvent::Kind;
    // Byte positions describe the run's audio, so they are taken even from a session already
    // replaced. Text and endings come after the check below and count only for the current
    // session.
    switch (event.kind) {
    case Kind::ForkAck:
        recordAcceptedBytes(run, event.bytes);
        return false;
    case Kind::AudioStored:
        if (event.bytes >= 0)
            run->delivery.storedBytes = std::max(run->delivery.storedBytes.value_or(0), event.bytes);
        return false;
    case Kind::TranscriptSaved:
        if (event.bytes >= 0) {
            run->lastSaved = std::max(run->lastSaved.value_or(0), event.bytes);
            run->replay.trim(replayFloor(run));
        }
        return false;
    default:
        break;
    }
    if (generation != run->sessionGeneration || session != run->session)
        return false;
    switch (event.kind) {
    case Kind::PartialOutput:
    case Kind::FinalOutput: {
        if (!trimmed(event.output.transcript))
            return false;
        if (!event.output.speakerTurns.isEmpty() && event.output.speakerTurns.last().endTime)
            recordTranscriptLag(run, *event.output.speakerTurns.last().endTime);
        // Text proves the connection useful, so the next interruption starts again with an
        // immediate attempt.
        run->recoveryAttempt = 0;
        // The output covers this session alone; what earlier sessions produced is put in front.
        showStreaming(run, merge(run->completedOutput, event.output));
        return false;
    }
    case Kind::Interrupted:
        markInterruption(run, event.message, session, generation);
        return true;
    case Kind::Failed:
        markTerminalFailure(run, event.message, session, generation);
        return true;
    case Kind::Finished:
        if (!run->isFinishing)
            markInterruption(run, QStringLiteral("Live transcription ended before recording stopped."),
                             session, generation);
        return true;
    default:
        return false;
    }
}

QCoro::Task<void> LiveTranscriptionController::sendWatchdog(QPointer<LiveTranscriptionController> self,
                                                            Run run, Session session, qint64 generation,
                                                            CancellationToken token) {
    const LiveTranscriptionController* const controller = self.get();
    if (controller == nullptr)
        co_return;
    const AsyncClock* clock = &controller->clock_;
    const double timeout = controller->limits_.liveSendIdleTimeout;
    // Checks come at half the timeout, between 1 ms and 5 s apart: every 3 s for a timeout of 6,
    // every 5 s for 30. A stall is therefore noticed up to one period after the timeout.
    const double period = std::min(std::max(timeout / 2, 0.001), 5.0);
    for (;;) {
        if (token.isCancelled())
            co_return;
        try {
            co_await clock->sleep(period, token);
        } catch (const CancellationError&) {
            co_return;
        }
        if (!self || run->ended || run->sessionGeneration != generation || run->session != session ||
            run->isDraining || run->isFinishing)
            co_return;
        if (run->sendStartedAt && self->now() - *run->sendStartedAt >= timeout) {
            // The interruption is marked only if this call did cancel the session; otherwise the
            // watchdog just ends.
            if (session->cancelIfActive()) {
                self->log_.notice(QStringLiteral("realtime.send_stalled generation=%1").arg(generation));
                self->markInterruption(run,
                                       TranscriptionText::localizer(self->defaults_)(
                                           QStringLiteral("live_transcription_interrupted")),
                                       session, generation);
            }
            co_return;
        }
    }
}

// Takes the session out of use but keeps the run alive, so that the send loop reconnects with its
// next frame. Stale calls are ignored, as in markTerminalFailure.
void LiveTranscriptionController::markInterruption(const Run& run, const QString& message,
                                                   const Session& session, qint64 generation) {
    if (run->ended || generation != run->sessionGeneration)
        return;
    if (session && session != run->session)
        return;
    // During a drain, an interruption with no advance for the whole idle timeout ends the run.
    // Otherwise reconnects that resend the same audio could go on while the user waits.
    if (run->isDraining && run->lastDrainAdvanceAt &&
        now() - *run->lastDrainAdvanceAt >= limits_.stopDrainIdleTimeout) {
        markTerminalFailure(run, drainStalledMessage(), session, generation);
        return;
    }
    run->sendWatchdog.cancel();
    run->sendStartedAt.reset();
    run->didInterrupt = true;
    run->interruptionMessage = message;
    const Session interrupted = session ? session : run->session;
    if (interrupted) {
        const RealtimeTranscriptionCheckpoint checkpoint = interrupted->checkpoint();
        record(run, checkpoint);
        // The checkpoint supplies what the next attempt needs: how long to wait, the text to keep
        // and the words not yet final. The text joins completedOutput because the next session
        // reports only its own.
        run->pendingRetryAfter = checkpoint.retryAfter;
        if (checkpoint.output)
            run->completedOutput = merge(run->completedOutput, *checkpoint.output);
        run->heldWords = checkpoint.provisionalWords;
    }
    if (run->disconnectedSession && run->disconnectedSession != interrupted)
        cancelDetached(run->disconnectedSession);
    run->disconnectedSession = interrupted;
    run->session = nullptr;
    ++run->sessionGeneration;
    showReconnecting(run, showingHeldWords(run, run->completedOutput));
    log_.notice(QStringLiteral("Live transcript interrupted; reconnecting: ") + message);
}

std::optional<TranscriptionOutput>
LiveTranscriptionController::showingHeldWords(const Run& run,
                                              const std::optional<TranscriptionOutput>& output) const {
    // Held words are added to what is shown but not to completedOutput. They also go to the next
    // session with the request, and storing them here as well would show them twice.
    const std::vector<LiveTranscriptAssembly::Token> tokens = LiveTranscriptAssembly::tokens(run->heldWords);
    const QList<SpeakerTurn> turns = LiveTranscriptAssembly::turns(tokens);
    if (turns.isEmpty())
        return output;
    return merge(output, LiveTranscriptAssembly::output(turns));
}

TranscriptionOutput LiveTranscriptionController::merge(const std::optional<TranscriptionOutput>& prefix,
                                                       const TranscriptionOutput& segment) {
    // Without a prefix the segment passes through untrimmed. Otherwise "A" and "B" become
    // "A\n\nB", and an empty side adds no blank lines. Turns and tokens are joined in order
    // without adjusting times.
    if (!prefix)
        return segment;
    const QString head = prefix->transcript.trimmed();
    const QString tail = segment.transcript.trimmed();
    TranscriptionOutput merged;
    if (head.isEmpty())
        merged.transcript = tail;
    else if (tail.isEmpty())
        merged.transcript = head;
    else
        merged.transcript = head + QStringLiteral("\n\n") + tail;
    merged.speakerTurns = prefix->speakerTurns + segment.speakerTurns;
    merged.tokens = prefix->tokens + segment.tokens;
    return merged;
}

QString LiveTranscriptionController::userMessage(const std::exception_ptr& error) const {
    std::optional<QString> text;
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        text = trimmed(e.errorDescription(defaults_));
    } catch (...) {
        text = trimmed(describe(error, defaults_));
    }
    return text.value_or(QStringLiteral("Live transcript unavailable."));
}

void LiveTranscriptionController::recordAcceptedBytes(const Run& run, qint64 bytes) {
    if (bytes < 0)
        return;
    // The position only rises. Until something has been saved the replay is trimmed at 0, since
    // accepted audio alone may still have to be sent again.
    run->lastAck = std::max(run->lastAck.value_or(0), bytes);
    run->delivery.acceptedBytes = std::max(run->delivery.acceptedBytes, bytes);
    run->replay.trim(run->lastSaved ? replayFloor(run) : 0);
}

void LiveTranscriptionController::recordTranscriptLag(const Run& run, double heardUntil) {
    // With 1280000 bytes sent at 32000 per second and text up to 15 s, the lag is 25 s, above the
    // warning limit of 20.
    const double lag =
        std::max(0.0, static_cast<double>(run->streamOffset()) / run->delivery.bytesPerSecond - heardUntil);
    run->delivery.maxTranscriptLagSeconds = std::max(run->delivery.maxTranscriptLagSeconds, lag);
    if (lag >= kTranscriptLagWarningSeconds)
        warnLag(run, QStringLiteral("transcript"), lag);
}

void LiveTranscriptionController::warnLag(const Run& run, const QString& kind, double seconds) {
    const double at = now();
    // Both kinds of lag share one timestamp, which also outlives a run, so a backlog notice
    // silences a transcript notice for the next 300 s. The maxima in the delivery report are kept
    // regardless.
    if (lastLagWarning_ && at - *lastLagWarning_ < kLagWarningSilenceSeconds)
        return;
    lastLagWarning_ = at;
    const QString client = run->request.clientID
                               ? text::uuidText(*run->request.clientID, text::LetterCase::Lower)
                               : QStringLiteral("none");
    log_.notice(QStringLiteral("realtime.lag kind=") + kind + QStringLiteral(" seconds=") +
                oneDecimal(seconds) + QStringLiteral(" client_id=") + client + QStringLiteral(" sent_s=") +
                oneDecimal(static_cast<double>(run->streamOffset()) / run->delivery.bytesPerSecond) +
                QStringLiteral(" max_main_delay_ms=") + text::cNumber(run->delivery.maxMainThreadDelayMs, 0));
}

// MARK: transcript model

void LiveTranscriptionController::showConnecting(const Run& run) {
    run->output.reset();
    run->failedMessage.reset();
    if (isCurrent(run))
        model_.setConnecting();
}

// The run keeps its output even when it is no longer current, because its finish may still be
// building a result; the model belongs to the current run alone.
void LiveTranscriptionController::showStreaming(const Run& run, const TranscriptionOutput& output) {
    run->output = output;
    run->failedMessage.reset();
    if (isCurrent(run))
        model_.setStreaming(output);
}

void LiveTranscriptionController::showResumed(const Run& run) {
    if (isCurrent(run))
        model_.setResumed();
}

void LiveTranscriptionController::showReconnecting(const Run& run,
                                                   const std::optional<TranscriptionOutput>& output) {
    // Output is replaced even by nothing, unlike in showFailed, which keeps the earlier output
    // when it is given none.
    run->output = output;
    run->failedMessage.reset();
    if (!isCurrent(run))
        return;
    model_.setOutput(output);
    model_.setText(output ? output->transcript : QString());
    model_.setReconnecting(clock_.now());
}

void LiveTranscriptionController::showFailed(const Run& run, const QString& message,
                                             const std::optional<TranscriptionOutput>& output) {
    if (output)
        run->output = output;
    run->failedMessage = message;
    if (!isCurrent(run))
        return;
    if (output)
        model_.setOutput(output);
    // The live text is emptied on failure, while the output set before stays in the model.
    model_.setState(RecordingTranscriptModel::State::failed(message));
    model_.setText({});
}

} // namespace corvel
