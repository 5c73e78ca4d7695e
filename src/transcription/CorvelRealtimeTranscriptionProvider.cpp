#include "transcription/CorvelRealtimeTranscriptionProvider.h"

namespace corvel {

CorvelRealtimeTranscriptionProvider::CorvelRealtimeTranscriptionProvider(
    QUrl endpoint, RealtimeTokenProvider tokenProvider, CorvelRealtimeSession::Options sessionOptions)
    : endpoint_(std::move(endpoint))
    , tokenProvider_(std::move(tokenProvider))
    , sessionOptions_(std::move(sessionOptions)) {}

QCoro::Task<std::shared_ptr<RealtimeTranscriptionSession>>
CorvelRealtimeTranscriptionProvider::makeSession(RealtimeTranscriptionRequest request) {
    // Copies: the provider may be released while the token is awaited, and a token provider that
    // is itself a coroutine lambda reads its captures from the function object all along.
    const QUrl endpoint = endpoint_;
    const CorvelRealtimeSession::Options options = sessionOptions_;
    const RealtimeTokenProvider tokenProvider = tokenProvider_;
    const QString token = co_await tokenProvider();
    co_return CorvelRealtimeSession::start(endpoint, token, std::move(request), startHoldSeconds, options);
}

} // namespace corvel
