#pragma once

#include "foundation/AsyncClock.h"
#include "transcription/CorvelRealtimeSession.h"
#include "transcription/RealtimeTranscriptionProvider.h"

#include <QUrl>

#include <functional>

namespace corvel {

// Where the bearer token of a new session comes from; its error passes to the caller unchanged.
using RealtimeTokenProvider = std::function<QCoro::Task<QString>()>;

// The Corvel service's realtime provider: a new socket session per request, with a 10 s start hold.
class CorvelRealtimeTranscriptionProvider final : public RealtimeTranscriptionProvider {
public:
    static constexpr double startHoldSeconds = 10;

    CorvelRealtimeTranscriptionProvider(QUrl endpoint, RealtimeTokenProvider tokenProvider,
                                        CorvelRealtimeSession::Options sessionOptions);

    TranscriptionProviderCapabilities capabilities() const override { return {true, true, true}; }
    QCoro::Task<std::shared_ptr<RealtimeTranscriptionSession>>
    makeSession(RealtimeTranscriptionRequest request) override;

    const QUrl& endpoint() const { return endpoint_; }

private:
    QUrl endpoint_;
    RealtimeTokenProvider tokenProvider_;
    CorvelRealtimeSession::Options sessionOptions_;
};

} // namespace corvel
