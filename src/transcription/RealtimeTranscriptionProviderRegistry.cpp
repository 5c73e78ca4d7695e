#include "transcription/RealtimeTranscriptionProviderRegistry.h"

namespace corvel {

RealtimeTranscriptionProviderRegistry::RealtimeTranscriptionProviderRegistry(
    RealtimeTokenProvider tokenProvider, std::function<QUrl()> endpoint,
    CorvelRealtimeSession::Options sessionOptions)
    : tokenProvider_(std::move(tokenProvider))
    , endpoint_(std::move(endpoint))
    , sessionOptions_(std::move(sessionOptions)) {}

std::shared_ptr<RealtimeTranscriptionProvider>
RealtimeTranscriptionProviderRegistry::resolveProvider() const {
    return std::make_shared<CorvelRealtimeTranscriptionProvider>(endpoint_(), tokenProvider_,
                                                                 sessionOptions_);
}

} // namespace corvel
