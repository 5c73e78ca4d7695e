#pragma once

#include "foundation/AsyncResult.h"
#include "transcription/RealtimeTranscriptionProvider.h"
#include "transcription/RealtimeTranscriptionProviderResolving.h"
#include "transcription/RealtimeTranscriptionSession.h"

#include <QByteArray>
#include <QList>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace corvel::test {

// A realtime session whose every answer the test decides: sends succeed at once, hang until cancelled, or
// fail with a given error; finish succeeds, fails, or waits until released. Its events are yielded by the
// test.
class ScriptedRealtimeSession final : public RealtimeTranscriptionSession {
public:
    enum class SendMode { succeed, hang };

    explicit ScriptedRealtimeSession(RealtimeTranscriptionRequest startRequest)
        : request(std::move(startRequest)) {}

    RealtimeEventStream events() const override { return stream; }
    RealtimeTranscriptionCheckpoint checkpoint() const override { return checkpointValue; }
    std::optional<qint64> liveFromBytes() const override { return liveFrom; }
    QCoro::Task<void> sendAudioChunk(QByteArray chunk) override;
    QCoro::Task<void> finish() override;
    QCoro::Task<void> cancel() override;
    bool cancelIfActive() override;

    // Completes a held finish with the "finished" event.
    void releaseFinish();
    qint64 bytesSent() const;

    RealtimeTranscriptionRequest request;
    RealtimeEventStream stream;
    RealtimeTranscriptionCheckpoint checkpointValue;
    std::optional<qint64> liveFrom;
    SendMode sendMode = SendMode::succeed;
    // Thrown by the next sends, one each, before the send mode applies.
    std::deque<std::exception_ptr> sendFailures;
    std::exception_ptr finishFailure;
    bool holdFinish = false;
    bool refuseCancelIfActive = false; // as a draining or terminally failed session does
    QList<QByteArray> sent;            // empty start probes are not recorded
    bool cancelled = false;
    bool finishCalled = false;

private:
    void failPending();
    std::vector<AsyncResult<void>> pending_;
    AsyncResult<void> finishGate_;
};

// Hands out scripted sessions, failing the first opens with the given errors.
class ScriptedRealtimeProvider final : public RealtimeTranscriptionProvider,
                                       public RealtimeTranscriptionProviderResolving,
                                       public std::enable_shared_from_this<ScriptedRealtimeProvider> {
public:
    TranscriptionProviderCapabilities capabilities() const override { return {true, true, true}; }
    QCoro::Task<std::shared_ptr<RealtimeTranscriptionSession>>
    makeSession(RealtimeTranscriptionRequest request) override;
    std::shared_ptr<RealtimeTranscriptionProvider> resolveProvider() const override {
        return std::const_pointer_cast<ScriptedRealtimeProvider>(shared_from_this());
    }

    std::shared_ptr<ScriptedRealtimeSession> session(int index = -1) const {
        return sessions.at(index < 0 ? sessions.size() + index : index);
    }

    std::deque<std::exception_ptr> openFailures;
    // Applied to each new session before it is handed out.
    std::function<void(ScriptedRealtimeSession&)> prepare;
    QList<std::shared_ptr<ScriptedRealtimeSession>> sessions;
    QList<RealtimeTranscriptionRequest> requests;
};

} // namespace corvel::test
