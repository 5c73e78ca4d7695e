/*
 * Plays the transcription session and its provider for tests, following fields the test sets
 * beforehand. A send checks cancellation, then queued failures, then the send mode, and lands in
 * the sent list only if it gets through all three. Cancelling fails every waiting send and a held
 * finish through their shared gates, then ends the event stream.
 */
#include "transcription/ScriptedRealtimeSession.h"

#include "foundation/CancellationToken.h"

namespace corvel::test {

QCoro::Task<void> ScriptedRealtimeSession::sendAudioChunk(QByteArray chunk) {
    if (cancelled)
        throw CancellationError();
    // The queue is consulted before the empty check, so an empty start probe also uses up a queued
    // failure.
    if (!sendFailures.empty()) {
        const std::exception_ptr failure = sendFailures.front();
        sendFailures.pop_front();
        std::rethrow_exception(failure);
    }
    if (chunk.isEmpty())
        co_return;
    // Only failPending() completes this gate, and with an exception, so a hung chunk is never
    // recorded as sent.
    if (sendMode == SendMode::hang) {
        AsyncResult<void> gate;
        pending_.push_back(gate);
        co_await gate;
    }
    sent.append(chunk);
}

QCoro::Task<void> ScriptedRealtimeSession::finish() {
    finishCalled = true;
    if (finishFailure)
        std::rethrow_exception(finishFailure);
    if (holdFinish) {
        const AsyncResult<void> gate = finishGate_;
        co_await gate;
    }
    stream.yield(RealtimeTranscriptionEvent::finished());
    stream.end();
}

void ScriptedRealtimeSession::releaseFinish() {
    finishGate_.setValue();
}

QCoro::Task<void> ScriptedRealtimeSession::cancel() {
    cancelled = true;
    failPending();
    stream.end();
    co_return;
}

bool ScriptedRealtimeSession::cancelIfActive() {
    if (refuseCancelIfActive)
        return false;
    cancelled = true;
    failPending();
    stream.end();
    return true;
}

void ScriptedRealtimeSession::failPending() {
    for (AsyncResult<void>& gate : pending_)
        gate.setException(CancellationError());
    pending_.clear();
    finishGate_.setException(CancellationError());
}

qint64 ScriptedRealtimeSession::bytesSent() const {
    qint64 total = 0;
    for (const QByteArray& chunk : sent)
        total += chunk.size();
    return total;
}

QCoro::Task<std::shared_ptr<RealtimeTranscriptionSession>>
ScriptedRealtimeProvider::makeSession(RealtimeTranscriptionRequest request) {
    // Recorded before a queued failure is thrown, so failed opens count in requests but not in
    // sessions.
    requests.append(request);
    if (!openFailures.empty()) {
        const std::exception_ptr failure = openFailures.front();
        openFailures.pop_front();
        std::rethrow_exception(failure);
    }
    auto session = std::make_shared<ScriptedRealtimeSession>(request);
    if (prepare)
        prepare(*session);
    sessions.append(session);
    co_return session;
}

} // namespace corvel::test
