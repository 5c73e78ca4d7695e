/*
 * Runs one realtime transcription connection as coroutines: one opens the socket and sends the
 * start frame, and the receive, keepalive and start-timeout tasks wait for its result. Audio waits
 * for the service's started frame, while incoming frames update the transcript and byte counts and
 * become events. A recoverable error ends the session at once; any other starts a drain that keeps
 * reading until the socket ends. The paths meet in state_, where drainingError, terminalError,
 * eventsClosed and cancelledByClient decide which outcome callers see. checkpoint() turns that
 * state into what a following session needs to resume.
 */
#include "transcription/CorvelRealtimeSession.h"

#include "foundation/Text.h"
#include "platform/websocket/WebSocketCloseStatus.h"
#include "transcription/RealtimeStartMessage.h"
#include "transcription/TranscriptionText.h"

#include <algorithm>

namespace corvel {

namespace {

const QString keepaliveText = QStringLiteral("{\"type\":\"keepalive\"}");
const QString finishText = QStringLiteral("{\"type\":\"finish\"}");
constexpr double finishWaitBase = 25;
// With the base and rate here, the cap takes over at a backlog of about 254 s: 25 + 1.2 * 254.2 is
// roughly 330.
constexpr double finishWaitCap = 330;
constexpr double finishWaitPerBacklogSecond = 1.2;

// Two bytes per sample: 16000 Hz mono gives 16000 * 1 * 2 = 32000. A channel count below 1 counts
// as 1, and the result is at least 1 because the byte-to-second conversions divide by it.
double computeBytesPerSecond(const RealtimeTranscriptionRequest& request) {
    const qint64 perSecond = qint64{request.sampleRate} * std::max(1, request.numChannels) * 2;
    return static_cast<double>(std::max<qint64>(1, perSecond));
}

QString wallClock(const QDateTime& time) {
    return text::formatISO8601(time, true);
}

QString optionalNumber(const std::optional<qint64>& value, const QString& absent) {
    return value ? QString::number(*value) : absent;
}

// Overrides whatever answerHold the caller put in the options, so the session's own value applies.
WebSocketClientOptions holdingAnswers(WebSocketClientOptions options) {
    options.answerHold = CorvelRealtimeSession::answerHold;
    return options;
}

// An empty std::function cannot be called, so a missing localizer is replaced before errors_ is
// built.
RealtimeSessionErrors::Localizer defaultLocalizer(RealtimeSessionErrors::Localizer localizer) {
    if (localizer)
        return localizer;
    return TranscriptionText::systemLocalizer();
}

} // namespace

std::shared_ptr<CorvelRealtimeSession> CorvelRealtimeSession::start(QUrl endpoint, const QString& token,
                                                                    RealtimeTranscriptionRequest request,
                                                                    double startHoldTimeout,
                                                                    Options options) {
    // The constructor is private, which rules out std::make_shared here. Launching is a separate
    // step because shared_from_this() works only once a shared_ptr owns the object.
    std::shared_ptr<CorvelRealtimeSession> session(
        new CorvelRealtimeSession(std::move(endpoint), token, request, startHoldTimeout, std::move(options)));
    session->launch();
    return session;
}

// Initialisation follows the declaration order in the header: bytesPerSecond_ must stay declared
// before streamStartSeconds_ and transcript_, which use it. With resumeBytes the stream start
// comes from the byte count, so 320000 bytes at 32000 per second start at 10 s; without it,
// resumeFrom is used. The clock pointer is dereferenced here, so it must not be null.
CorvelRealtimeSession::CorvelRealtimeSession(QUrl endpoint, const QString& token,
                                             const RealtimeTranscriptionRequest& request,
                                             double startHoldTimeout, Options options)
    : endpoint_(std::move(endpoint))
    , protocols_{QStringLiteral("corvel.v1"), QStringLiteral("bearer.") + token}
    , startText_(RealtimeStartMessage::text(request))
    , startHoldTimeout_(startHoldTimeout)
    , resumeFrom_(request.resumeFrom)
    , clientIDLabel_(request.clientID ? text::uuidText(*request.clientID, text::LetterCase::Lower)
                                      : QStringLiteral("none"))
    , bytesPerSecond_(computeBytesPerSecond(request))
    , streamStartSeconds_(request.resumeBytes ? static_cast<double>(*request.resumeBytes) / bytesPerSecond_
                                              : request.resumeFrom)
    , clock_(*options.clock)
    , errors_(defaultLocalizer(std::move(options.localizer)))
    , log_(AppLogger::network())
    , socket_(std::make_unique<WebSocketClient>(holdingAnswers(std::move(options.socket))))
    , transcript_(request.resumeFrom, bytesPerSecond_, request.heldWords) {}

// Ending the stream here lets a reader that still holds the stream from events() see its end.
CorvelRealtimeSession::~CorvelRealtimeSession() {
    keepalive_.cancel();
    drainWatchdog_.cancel();
    startTimeout_.cancel();
    socket_->close(WebSocketCloseStatus::goingAway);
    state_.eventsClosed = true;
    events_.end();
}

void CorvelRealtimeSession::launch() {
    const auto self = shared_from_this();
    // connect_ is assigned first because the three tasks below begin by awaiting its result.
    connect_ = TaskHandle<void>::start([self](CancellationToken token) { return self->connectTask(token); });
    receive_ = TaskHandle<void>::start([self](CancellationToken token) { return self->receiveLoop(token); });
    keepalive_ =
        TaskHandle<void>::start([self](CancellationToken token) { return self->keepaliveLoop(token); });
    startTimeout_ =
        TaskHandle<void>::start([self](CancellationToken token) { return self->startTimeout(token); });
}

// Opening the socket and writing the start frame share one 20 s guard.
QCoro::Task<void> CorvelRealtimeSession::connectTask(CancellationToken) {
    // Holds the session for the whole coroutine, across its suspensions.
    const auto self = shared_from_this();
    auto guard = TaskHandle<void>::start([self](CancellationToken token) {
        return self->closeAfter(connectGuardSeconds, WebSocketCloseStatus::goingAway, token);
    });
    // The failure is kept and rethrown later so that the guard is cancelled on success and failure
    // alike; a guard left running would close a healthy socket after 20 s.
    std::exception_ptr failure;
    try {
        // A request that gave no start text fails before the socket is opened. The error reaches
        // those who await connect_, and the receive loop reports it.
        if (!startText_)
            throw errors_.stopped();
        co_await socket_->open(endpoint_, protocols_);
        co_await socket_->sendText(*startText_);
    } catch (...) {
        failure = std::current_exception();
    }
    guard.cancel();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> CorvelRealtimeSession::closeAfter(double seconds, quint16 code, CancellationToken token) {
    // A cancelled sleep throws, so the close below is skipped; this is how callers call off a
    // guard or watchdog.
    co_await clock_.sleep(seconds, token);
    socket_->close(code);
}

QCoro::Task<void> CorvelRealtimeSession::receiveLoop(CancellationToken token) {
    std::exception_ptr failure;
    try {
        // Rethrows a failed connect, so connection errors are classified and reported below like
        // receive errors.
        co_await connect_.result();
        while (!token.isCancelled()) {
            const WebSocketMessage message = co_await socket_->receive();
            // True means that handle() has already ended the events, through handleFinished() or
            // failSession(), so nothing is left to report.
            if (handle(message.payload))
                co_return;
        }
        if (state_.cancelledByClient)
            endEvents();
        co_return;
    } catch (const CancellationError&) {
        endEvents();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Closing the socket for a client cancel can surface as a socket error; it ends the events
    // quietly. A drain already under way still reports its error.
    if (state_.cancelledByClient && !state_.drainingError) {
        endEvents();
        co_return;
    }
    // During a drain the socket's end is expected, so the error that began the drain is reported
    // instead of the close.
    failSession(state_.drainingError ? *state_.drainingError
                                     : classifySocketFailure(failure, QStringLiteral("receive")));
}

QCoro::Task<void> CorvelRealtimeSession::keepaliveLoop(CancellationToken token) {
    try {
        co_await connect_.result();
    } catch (...) {
        co_return; // the receive loop reports it
    }
    std::exception_ptr failure;
    try {
        for (;;) {
            // Sleeping first puts the first keepalive 20 s after the start frame was written, and
            // cancelling the task ends the loop here.
            co_await clock_.sleep(keepaliveSeconds, token);
            co_await socket_->sendText(keepaliveText);
        }
    } catch (const CancellationError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // After a close, the receive loop reports the end once it has read what came before the close.
    if (state_.drainingError || (socketCloseCode() && !state_.cancelledByClient))
        co_return;
    // The return above leaves a close code here only after a client cancel, for which
    // failSession() just ends the events. Without a code, the send failure itself decides the
    // error.
    const std::optional<int> closeCode = socketCloseCode();
    failSession(closeCode ? errors_.sessionErrorForCloseCode(*closeCode) : errors_.sessionError(failure));
}

// The hold time counts from the moment the start frame is written, not from the start of the
// connection. A failed connect is left to the receive loop.
QCoro::Task<void> CorvelRealtimeSession::startTimeout(CancellationToken token) {
    try {
        co_await connect_.result();
        co_await clock_.sleep(startHoldTimeout_, token);
    } catch (...) {
        co_return;
    }
    // The state may have moved on while this slept, so it is checked again before the session is
    // failed.
    if (state_.started || state_.eventsClosed || state_.drainingError)
        co_return;
    log_.notice(QStringLiteral("realtime.start_timeout client_id=%1 after=%2s")
                    .arg(clientIDLabel_)
                    .arg(static_cast<qint64>(startHoldTimeout_)));
    failSession(errors_.interrupted());
}

// Returns once the service has started the session. If the events ended first, it throws the
// stored error, or CancellationError when there is none.
QCoro::Task<void> CorvelRealtimeSession::waitUntilStarted() {
    if (state_.started)
        co_return;
    if (state_.eventsClosed) {
        if (state_.terminalError)
            throw *state_.terminalError;
        throw CancellationError();
    }
    // There is no suspension between the checks above and this registration, so a started frame
    // cannot slip in between and leave the waiter behind. releaseStartWaiters() resolves it.
    const AsyncResult<void> waiter;
    state_.startWaiters.push_back(waiter);
    co_await waiter;
}

// Swallows the receive task's own failure, because callers want only its end; they read the
// outcome from state_ afterwards.
QCoro::Task<void> CorvelRealtimeSession::awaitReceiveEnd() const {
    try {
        co_await receive_.result();
    } catch (...) {
    }
}

// Sends one chunk, holding it until the service has started. Failures surface as a session error
// or CancellationError; other exceptions are translated below the try block, since co_await is not
// allowed inside a catch handler.
QCoro::Task<void> CorvelRealtimeSession::sendAudioChunk(QByteArray chunk) {
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await connect_.result();
        // A draining session takes no more audio. Waiting for the receive loop lets failSession()
        // store the final error, which is why terminalError is checked before drainingError.
        if (state_.drainingError)
            co_await awaitReceiveEnd();
        if (state_.terminalError)
            throw *state_.terminalError;
        if (state_.drainingError)
            throw *state_.drainingError;
        co_await waitUntilStarted();
        // An empty chunk still waits for the start, but sends nothing and leaves the count alone.
        if (chunk.isEmpty())
            co_return;
        co_await socket_->sendBinary(chunk);
        // Counted only after the send completes, so a failed chunk does not enter the backlog that
        // finishWait() works out.
        state_.bytesSent += chunk.size();
        co_return;
    } catch (const CancellationError&) {
        throw;
    } catch (const RealtimeTranscriptionSessionError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Once the socket is closed on a session the client did not cancel, the receive loop decides
    // how it ended: messages sent before the close (an error frame, say) may still wait to be read.
    const bool closedUnderway = socketCloseCode() && !state_.cancelledByClient;
    if (!state_.drainingError && !closedUnderway) {
        // A session the client ended before the service started has nothing to classify.
        if (state_.cancelledByClient && !state_.started)
            throw CancellationError();
        const RealtimeTranscriptionSessionError error =
            classifySocketFailure(failure, QStringLiteral("send"));
        failSession(error);
        // failSession() stores nothing when the events are already closed or the client cancelled;
        // the local error then stands in.
        throw state_.terminalError.value_or(error);
    }
    co_await awaitReceiveEnd();
    if (state_.terminalError)
        throw *state_.terminalError;
    if (state_.drainingError)
        throw *state_.drainingError;
    // Reached when the receive loop ended without a stored error, for example after a finished
    // frame; the send still failed, so the caller is told.
    throw errors_.sessionError(failure);
}

// Asks the service to finish and returns when the receive loop has ended without a stored error.
// It waits for the start first, so calling it early is allowed.
QCoro::Task<void> CorvelRealtimeSession::finish() {
    const auto self = shared_from_this();
    co_await connect_.result();
    // An error already known makes a finish request pointless. The receive loop may replace a
    // draining error with the stored terminal one, so its end is awaited before throwing.
    if (const auto stored = state_.terminalError ? state_.terminalError : state_.drainingError) {
        co_await awaitReceiveEnd();
        throw state_.terminalError.value_or(*stored);
    }
    // Kept for after the try block because the receive loop must be awaited first, and a catch
    // handler cannot contain co_await.
    std::exception_ptr waitError;
    try {
        co_await waitUntilStarted();
    } catch (...) {
        waitError = std::current_exception();
    }
    if (waitError) {
        co_await awaitReceiveEnd();
        if (state_.terminalError)
            throw *state_.terminalError;
        std::rethrow_exception(waitError);
    }
    keepalive_.cancel();
    // Measured before the finish message goes out, from the audio sent and the transcript heard so
    // far.
    const double wait = finishWait();
    // Started before the send so that it also covers a send that does not complete. When it fires,
    // it closes the socket, which ends the receive loop awaited below.
    const auto watchdog = TaskHandle<void>::start([self, wait](CancellationToken token) {
        return self->closeAfter(wait, WebSocketCloseStatus::goingAway, token);
    });
    // Stamped before the send, so a finished frame that arrives while the send is suspended is not
    // logged as coming before the request.
    state_.finishSentAt = clock_.now();
    std::exception_ptr sendError;
    try {
        co_await socket_->sendText(finishText);
    } catch (...) {
        sendError = std::current_exception();
    }
    if (sendError) {
        const RealtimeTranscriptionSessionError error =
            diagnosedSessionError(sendError, QStringLiteral("finish"));
        state_.terminalError = error;
        socket_->close(WebSocketCloseStatus::normal);
        watchdog.cancel();
        throw error;
    }
    // The finished frame, a failure, a cancel or the watchdog's close ends this wait.
    co_await awaitReceiveEnd();
    watchdog.cancel();
    if (state_.terminalError)
        throw *state_.terminalError;
    // Has no effect when handleFinished() has already written the line.
    reportClose(QStringLiteral("finished"));
    socket_->close(WebSocketCloseStatus::normal);
}

QCoro::Task<void> CorvelRealtimeSession::cancel() {
    const auto self = shared_from_this();
    // Set before the transport is torn down, because the tasks it wakes read this flag to tell a
    // cancel from a failure.
    state_.cancelledByClient = true;
    cancelTransport();
    co_await awaitReceiveEnd();
}

// Unlike cancel(), this leaves a draining or failed session alone, so its error is still
// delivered, and it does not wait for the receive loop. True means that this call cancelled the
// session.
bool CorvelRealtimeSession::cancelIfActive() {
    if (state_.drainingError || state_.terminalError)
        return false;
    state_.cancelledByClient = true;
    cancelTransport();
    return true;
}

void CorvelRealtimeSession::cancelTransport() {
    keepalive_.cancel();
    drainWatchdog_.cancel();
    startTimeout_.cancel();
    connect_.cancel();
    receive_.cancel();
    // Callers held in waitUntilStarted() would otherwise wait for a started frame that can no
    // longer be read.
    releaseStartWaiters(std::make_exception_ptr(CancellationError()));
    // Logged before the close below, so the line shows the socket as it was before this side
    // closed it.
    reportClose(QStringLiteral("cancelled"));
    socket_->close(WebSocketCloseStatus::goingAway);
}

bool CorvelRealtimeSession::handle(const QByteArray& bytes) {
    const std::optional<RealtimeFrame> frame = RealtimeFrame::decode(bytes);
    // One undecodable frame is logged and skipped; the stream goes on.
    if (!frame) {
        log_.error(QStringLiteral("Realtime frame could not be decoded"));
        return false;
    }
    const QString& type = frame->type;
    if (type == QLatin1String("fork_ack") || type == QLatin1String("transcript_saved")) {
        handleByteAcknowledgements(*frame);
        return false;
    }
    if (type == QLatin1String("tokens")) {
        // The live point goes along with the tokens, and an event is sent only when the transcript
        // returns an output.
        if (auto output = transcript_.handleTokens(frame->tokens.value_or(QList<RealtimeFrame::Token>()),
                                                   state_.liveFromBytes))
            events_.yield(RealtimeTranscriptionEvent::partialOutput(std::move(*output)));
        return false;
    }
    if (type == QLatin1String("partial") || type == QLatin1String("final")) {
        handleTurns(*frame, type == QLatin1String("final"));
        return false;
    }
    if (type == QLatin1String("error")) {
        handleError(*frame);
        // A recoverable error has already ended the session, so reading stops. Any other, or one
        // without the flag, goes on reading so the drain can collect what still arrives.
        return frame->recoverable.value_or(false);
    }
    if (type == QLatin1String("started")) {
        handleStarted(*frame);
        return false;
    }
    if (type == QLatin1String("finished"))
        return handleFinished();
    log_.info(QStringLiteral("Ignoring unknown realtime frame: ") + type);
    return false;
}

void CorvelRealtimeSession::handleByteAcknowledgements(const RealtimeFrame& frame) {
    // Each count is kept as a running maximum; the event repeats the kept value.
    const auto raise = [](std::optional<qint64>& kept, qint64 value) {
        // A late, smaller count cannot lower the kept one: with 6400 kept, a frame that says 3200
        // yields 6400 again.
        kept = std::max(kept.value_or(0), value);
        return *kept;
    };
    if (frame.type == QLatin1String("transcript_saved")) {
        if (frame.throughBytes && *frame.throughBytes >= 0)
            events_.yield(
                RealtimeTranscriptionEvent::transcriptSaved(raise(state_.savedBytes, *frame.throughBytes)));
        return;
    }
    if (frame.acceptedBytes && *frame.acceptedBytes >= 0)
        events_.yield(RealtimeTranscriptionEvent::forkAck(raise(state_.acceptedBytes, *frame.acceptedBytes)));
    // Needs the explicit flag as well as a count: an absent audioStored does not equal true, so
    // the bytes stay unproven.
    if (frame.audioStored == true && frame.storedBytes && *frame.storedBytes >= 0)
        events_.yield(RealtimeTranscriptionEvent::audioStored(raise(state_.storedBytes, *frame.storedBytes)));
}

void CorvelRealtimeSession::handleTurns(const RealtimeFrame& frame, bool isFinal) {
    // Once tokens build the transcript, turn frames are ignored so the two sources do not mix.
    if (transcript_.inTokenMode())
        return;
    // New turns are added to the final ones so far, so each event carries the whole transcript.
    // Partial turns are published but not stored; the next frame starts again from the finals.
    QList<SpeakerTurn> turns = transcript_.finalTurns();
    std::optional<double> latestEnd;
    for (const RealtimeFrame::Turn& turn : frame.speakerTurns.value_or(QList<RealtimeFrame::Turn>())) {
        turns.append(
            {turn.speaker.value_or(QStringLiteral("Speaker")), turn.text, turn.startTime, turn.endTime});
        if (turn.endTime)
            latestEnd = std::max(latestEnd.value_or(*turn.endTime), *turn.endTime);
    }
    turns = LiveTranscriptAssembly::orderedByTime(std::move(turns));
    if (!isFinal) {
        events_.yield(RealtimeTranscriptionEvent::partialOutput(LiveTranscriptAssembly::output(turns)));
        return;
    }
    // The merged list replaces the stored one, as it already contains the earlier finals.
    transcript_.setFinalTurns(turns);
    if (latestEnd)
        transcript_.raiseLastFinalEnd(*latestEnd);
    events_.yield(RealtimeTranscriptionEvent::finalOutput(LiveTranscriptAssembly::output(turns)));
}

void CorvelRealtimeSession::handleError(const RealtimeFrame& frame) {
    const RealtimeTranscriptionSessionError error =
        errors_.sessionErrorForFrame(frame.error, frame.recoverable);
    // Stored before failSession() or beginDrain() runs, because the closing log line and the
    // checkpoint read them.
    state_.errorCode = frame.error ? frame.error->code : std::nullopt;
    state_.retryAfter = frame.error ? frame.error->retryAfter : std::nullopt;
    const bool recoverable = frame.recoverable.value_or(false);
    log_.notice(QStringLiteral("realtime.error_frame client_id=%1 code=%2 recoverable=%3 message=%4")
                    .arg(clientIDLabel_, state_.errorCode.value_or(QStringLiteral("none")),
                         recoverable ? QStringLiteral("true") : QStringLiteral("false"),
                         frame.error ? frame.error->message.value_or(QString()) : QString()));
    if (recoverable)
        failSession(error);
    else
        beginDrain(error);
}

// Keeps the socket open after an unrecoverable error so that late transcript frames are still
// taken in. No failure event goes out yet; the receive loop passes the error to failSession() when
// the socket ends.
void CorvelRealtimeSession::beginDrain(const RealtimeTranscriptionSessionError& error) {
    // The first error of a session decides the drain.
    if (state_.drainingError || state_.eventsClosed || state_.cancelledByClient)
        return;
    state_.drainingError = error;
    state_.drainStartedAt = clock_.now();
    // The baseline for the closing log line: 40 final tokens now and 46 at the close are logged as
    // 6 gained.
    state_.finalTokensAtDrainStart = static_cast<qsizetype>(transcript_.finalTokens().size());
    keepalive_.cancel();
    const auto self = shared_from_this();
    // Bounds the drain if the service does not close the socket. The close makes the receive loop
    // end, which then reports the draining error.
    drainWatchdog_ = TaskHandle<void>::start([self](CancellationToken token) -> QCoro::Task<void> {
        co_await self->clock_.sleep(drainSeconds, token);
        self->log_.notice(QStringLiteral("realtime.drain_timeout client_id=%1 after=%2s")
                              .arg(self->clientIDLabel_, text::cNumber(drainSeconds)));
        self->socket_->close(WebSocketCloseStatus::goingAway);
    });
}

void CorvelRealtimeSession::handleStarted(const RealtimeFrame& frame) {
    startTimeout_.cancel();
    state_.started = true;
    state_.liveFromBytes = frame.liveFromBytes;
    state_.maxCatchUpSeconds = frame.maxCatchUpSeconds;
    // Released last, so that a resumed sender or finish() finds the started state and the live
    // point in place.
    releaseStartWaiters(nullptr);
}

bool CorvelRealtimeSession::handleFinished() {
    // During a drain a finished frame must not turn the failure into a success, so it is ignored
    // and reading goes on.
    if (state_.drainingError)
        return false;
    state_.finishedReceivedAt = clock_.now();
    // Must come before endEvents(), which closes the stream this event travels on.
    events_.yield(RealtimeTranscriptionEvent::finished());
    endEvents();
    reportClose(QStringLiteral("finished"));
    socket_->close(WebSocketCloseStatus::normal);
    return true;
}

// The single way a failure becomes the session's result: it stores the error, frees the waiters,
// then publishes the last final transcript, the failure event and the end of the stream, in that
// order.
void CorvelRealtimeSession::failSession(const RealtimeTranscriptionSessionError& error) {
    // A second failure changes nothing, and a client cancel outside a drain ends the events
    // without a failure event.
    if (state_.eventsClosed || (state_.cancelledByClient && !state_.drainingError)) {
        if (state_.cancelledByClient)
            endEvents();
        return;
    }
    state_.eventsClosed = true;
    // The error that began a drain outranks whatever ended it, such as the close that follows.
    const RealtimeTranscriptionSessionError failure = state_.drainingError.value_or(error);
    state_.terminalError = failure;
    const QList<SpeakerTurn> finalTurns = transcript_.finalTurns();
    drainWatchdog_.cancel();
    startTimeout_.cancel();
    keepalive_.cancel();
    releaseStartWaiters(std::make_exception_ptr(failure));
    if (!finalTurns.isEmpty())
        events_.yield(RealtimeTranscriptionEvent::finalOutput(LiveTranscriptAssembly::output(finalTurns)));
    QString outcome;
    if (failure.isRecoverable()) {
        log_.notice(QStringLiteral("Realtime interrupted: ") + failure.message());
        events_.yield(RealtimeTranscriptionEvent::interrupted(failure.message()));
        outcome = QStringLiteral("interrupted");
    } else {
        log_.error(QStringLiteral("Realtime failed: ") + failure.message());
        events_.yield(RealtimeTranscriptionEvent::failed(failure.message()));
        outcome = QStringLiteral("failed");
    }
    reportClose(outcome);
    events_.end();
    socket_->close(WebSocketCloseStatus::normal);
}

void CorvelRealtimeSession::endEvents() {
    state_.eventsClosed = true;
    events_.end();
}

void CorvelRealtimeSession::releaseStartWaiters(const std::exception_ptr& error) {
    // The list is emptied before any waiter is resolved, so a waiter added meanwhile joins the new
    // list and does not disturb this loop. A null error means success.
    std::vector<AsyncResult<void>> waiters = std::exchange(state_.startWaiters, {});
    for (AsyncResult<void>& waiter : waiters) {
        if (error)
            waiter.setError(error);
        else
            waiter.setValue();
    }
}

// Without a catch-up point, this is the end of the last final text, but not before the point where
// this session resumed.
double CorvelRealtimeSession::resumeOffset() const {
    return catchUpPoint().value_or(std::max(resumeFrom_, transcript_.lastFinalEnd()));
}

std::optional<double> CorvelRealtimeSession::catchUpPoint() const {
    // Needs final tokens as well as both counts, so a transcript made of turns alone gives no
    // catch-up point.
    if (transcript_.finalTokens().empty() || !state_.savedBytes || !state_.liveFromBytes) {
        return std::nullopt;
    }
    const double live = static_cast<double>(*state_.liveFromBytes) / bytesPerSecond_;
    const double saved = static_cast<double>(*state_.savedBytes) / bytesPerSecond_;
    // There is a gap to consider only when the live point lies past the saved audio and the finals
    // run beyond the live point.
    if (live <= saved || transcript_.lastFinalEnd() <= live) {
        return std::nullopt;
    }
    // Audio before the live point was replayed to catch up; resume where that catch-up was heard.
    return std::max({resumeFrom_, transcript_.catchUpHeard(), saved});
}

// Splits the transcript at one cut: text up to it is kept as output, and later words are handed on
// as provisional, since the next session resumes at the cut and hears them again.
RealtimeTranscriptionCheckpoint CorvelRealtimeSession::checkpoint() const {
    const std::optional<int> closeCode = socketCloseCode();
    const std::vector<RealtimeFrame::Token>& finals = transcript_.finalTokens();
    const double heard = std::max(resumeFrom_, transcript_.lastFinalEnd());
    const std::optional<double> caughtUp = catchUpPoint();
    const double cut = caughtUp.value_or(heard);
    QList<SpeakerTurn> turns;
    // The stored turns run past the cut here, so they are rebuilt from the tokens that start at or
    // before it. With a cut of 14 s, a token starting at 13.9 stays and one at 14.2 becomes
    // provisional; one without a start time counts as 0.
    if (caughtUp && heard > *caughtUp) {
        std::vector<RealtimeFrame::Token> kept;
        std::copy_if(finals.begin(), finals.end(), std::back_inserter(kept),
                     [&](const RealtimeFrame::Token& t) { return t.startTime.value_or(0) <= cut; });
        turns = LiveTranscriptAssembly::turns(kept);
    } else {
        turns = transcript_.finalTurns();
    }
    std::vector<RealtimeFrame::Token> provisional;
    std::copy_if(finals.begin(), finals.end(), std::back_inserter(provisional),
                 [&](const RealtimeFrame::Token& t) { return t.startTime.value_or(0) > cut; });
    // Held and partial tokens follow the finals past the cut, from most to least settled.
    provisional.insert(provisional.end(), transcript_.heldTokens().begin(), transcript_.heldTokens().end());
    provisional.insert(provisional.end(), transcript_.partialTokens().begin(),
                       transcript_.partialTokens().end());

    RealtimeTranscriptionCheckpoint checkpoint;
    checkpoint.resumeOffset = cut;
    if (!turns.isEmpty())
        checkpoint.output = LiveTranscriptAssembly::output(turns);
    checkpoint.closeCode = closeCode;
    checkpoint.errorCode = state_.errorCode;
    checkpoint.retryAfter = state_.retryAfter;
    checkpoint.acceptedBytes = state_.acceptedBytes;
    checkpoint.storedBytes = state_.storedBytes;
    checkpoint.savedBytes = state_.savedBytes;
    checkpoint.provisionalWords = LiveTranscriptAssembly::words(provisional);
    checkpoint.maxCatchUpSeconds = state_.maxCatchUpSeconds;
    return checkpoint;
}

// Scales the wait with the audio still unheard. At 32000 bytes per second, 3200000 bytes sent from
// a start of 10 s end at 110 s; with finals to 60 s the backlog is 50 s and the wait 25 + 1.2 * 50
// = 85 s.
double CorvelRealtimeSession::finishWait() const {
    const double sentEnd = static_cast<double>(state_.bytesSent) / bytesPerSecond_ + streamStartSeconds_;
    double backlog = std::max(0.0, sentEnd - std::max(resumeFrom_, transcript_.lastFinalEnd()));
    if (state_.liveFromBytes) {
        // A replay before the live point may lag even when the finals look recent, so the larger
        // of the two backlogs counts.
        backlog = std::max(backlog, static_cast<double>(*state_.liveFromBytes) / bytesPerSecond_ -
                                        std::max(streamStartSeconds_, transcript_.catchUpHeard()));
    }
    return std::min(finishWaitCap, finishWaitBase + finishWaitPerBacklogSecond * backlog);
}

void CorvelRealtimeSession::reportClose(const QString& outcome) {
    // Several endings can reach this method for one session; the first writes the line and its
    // outcome stands.
    if (state_.closeReported)
        return;
    state_.closeReported = true;
    const QDateTime now = clock_.now();
    const std::optional<int> closeCode = socketCloseCode();
    QString line = QStringLiteral("realtime.socket_closed client_id=") + clientIDLabel_;
    line += QStringLiteral(" outcome=") + outcome;
    line += QStringLiteral(" started=") + (state_.started ? QStringLiteral("true") : QStringLiteral("false"));
    line += QStringLiteral(" resume_from=") + text::cNumber(resumeFrom_, 2);
    line += QStringLiteral(" bytes_sent=") + QString::number(state_.bytesSent);
    line +=
        QStringLiteral(" accepted_bytes=") + optionalNumber(state_.acceptedBytes, QStringLiteral("unknown"));
    line += QStringLiteral(" stored_bytes=") + optionalNumber(state_.storedBytes, QStringLiteral("unproven"));
    line += QStringLiteral(" audio_sent_s=") +
            text::cNumber(static_cast<double>(state_.bytesSent) / bytesPerSecond_, 2);
    line += QStringLiteral(" last_final_end=") + text::cNumber(transcript_.lastFinalEnd(), 2);
    line +=
        QStringLiteral(" close_code=") + (closeCode ? QString::number(*closeCode) : QStringLiteral("none"));
    line += QStringLiteral(" error_code=") + state_.errorCode.value_or(QStringLiteral("none"));
    if (state_.drainStartedAt) {
        line += QStringLiteral(" drain_s=") +
                text::cNumber(static_cast<double>(state_.drainStartedAt->msecsTo(now)) / 1000.0, 2);
        line += QStringLiteral(" drain_final_tokens=") +
                QString::number(static_cast<qsizetype>(transcript_.finalTokens().size()) -
                                state_.finalTokensAtDrainStart);
    }
    line += QStringLiteral(" finish_sent=") +
            (state_.finishSentAt ? wallClock(*state_.finishSentAt) : QStringLiteral("no"));
    line += QStringLiteral(" finished_received=") +
            (state_.finishedReceivedAt ? wallClock(*state_.finishedReceivedAt) : QStringLiteral("no"));
    // Marks a finished frame that the service sent unasked, or before the request went out.
    if (state_.finishedReceivedAt &&
        (!state_.finishSentAt || *state_.finishedReceivedAt < *state_.finishSentAt))
        line += QStringLiteral(" finished_before_finish=true");
    line += QStringLiteral(" closed_at=") + wallClock(now);
    log_.notice(line);
}

RealtimeTranscriptionSessionError
CorvelRealtimeSession::diagnosedSessionError(const std::exception_ptr& error,
                                             const QString& operation) const {
    // Status 0 stands for no handshake response, which tells a connection that got no answer from
    // one the server answered.
    int status = 0;
    QString protocol = QStringLiteral("none");
    if (const auto& response = socket_->handshakeResponse()) {
        status = response->statusCode;
        // The second offered subprotocol carries the bearer token: only the expected echo is written.
        if (const auto echoed = response->header("Sec-WebSocket-Protocol"))
            protocol = *echoed == "corvel.v1" ? QStringLiteral("corvel.v1") : QStringLiteral("other");
    }
    QString domain = QStringLiteral("other");
    QString code = QStringLiteral("unknown");
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. A null pointer or an
        // unlisted type keeps the labels other and unknown.
        if (error)
            std::rethrow_exception(error);
    } catch (const WebSocketError& transport) {
        domain = QStringLiteral("websocket");
        code = symbolicName(transport.kind());
    } catch (const RealtimeTranscriptionSessionError& session) {
        domain = QStringLiteral("session");
        code = session.isRecoverable() ? QStringLiteral("recoverable") : QStringLiteral("terminal");
    } catch (const CancellationError&) {
        domain = QStringLiteral("task");
        code = QStringLiteral("cancelled");
    } catch (...) {
    }
    log_.error(
        QStringLiteral("realtime.transport_failed operation=%1 status=%2 protocol=%3 domain=%4 code=%5")
            .arg(operation, QString::number(status), protocol, domain, code));
    return errors_.sessionErrorForUpgrade(error, status);
}

RealtimeTranscriptionSessionError
CorvelRealtimeSession::classifySocketFailure(const std::exception_ptr& error,
                                             const QString& operation) const {
    // A close code says more than the exception it caused, so it decides the error, and no
    // transport line is logged.
    if (const std::optional<int> closeCode = socketCloseCode())
        return errors_.sessionErrorForCloseCode(*closeCode);
    return diagnosedSessionError(error, operation);
}

std::optional<int> CorvelRealtimeSession::socketCloseCode() const {
    const std::optional<quint16> code = socket_->closeCode();
    // A stored code of 0 counts as no code, so the failure is classified by its exception instead.
    if (!code || *code == 0)
        return std::nullopt;
    return int{*code};
}

} // namespace corvel
