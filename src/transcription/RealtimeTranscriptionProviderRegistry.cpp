/*
 * Hands out providers that share one token source and one set of session options, while the socket
 * address is worked out anew on each resolve. The unauthenticated registry swaps in a token source
 * that throws, so resolving still succeeds.
 */
#include "transcription/RealtimeTranscriptionProviderRegistry.h"

#include "api/APIConfiguration.h"
#include "api/APIError.h"

namespace corvel {

RealtimeTranscriptionProviderRegistry::RealtimeTranscriptionProviderRegistry(
    RealtimeTokenProvider tokenProvider, CorvelRealtimeSession::Options sessionOptions,
    std::optional<QVariantMap> infoDictionary)
    : tokenProvider_(std::move(tokenProvider))
    , sessionOptions_(std::move(sessionOptions))
    , infoDictionary_(std::move(infoDictionary)) {}

RealtimeTranscriptionProviderRegistry RealtimeTranscriptionProviderRegistry::unauthenticated() {
    RealtimeTokenProvider refuse = []() -> QCoro::Task<QString> {
        throw APIError::notAuthenticated();
        // Never reached, but a co_return makes this lambda a coroutine, so the throw is held in
        // the task and rethrown on await.
        co_return QString();
    };
    return RealtimeTranscriptionProviderRegistry(std::move(refuse), {});
}

std::shared_ptr<RealtimeTranscriptionProvider>
RealtimeTranscriptionProviderRegistry::resolveProvider() const {
    const QUrl endpoint = APIConfiguration::resolvedFromProcess(infoDictionary_).realtimeURL();
    return std::make_shared<CorvelRealtimeTranscriptionProvider>(endpoint, tokenProvider_, sessionOptions_);
}

} // namespace corvel
