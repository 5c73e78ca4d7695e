#pragma once

#include "transcription/CorvelRealtimeTranscriptionProvider.h"
#include "transcription/RealtimeTranscriptionProviderResolving.h"

#include <functional>

namespace corvel {

// Always yields the Corvel service's provider; no stored configuration is consulted.
class RealtimeTranscriptionProviderRegistry final : public RealtimeTranscriptionProviderResolving {
public:
    // `endpoint` gives the realtime socket URL of the service configuration in force.
    RealtimeTranscriptionProviderRegistry(RealtimeTokenProvider tokenProvider, std::function<QUrl()> endpoint,
                                          CorvelRealtimeSession::Options sessionOptions);

    std::shared_ptr<RealtimeTranscriptionProvider> resolveProvider() const override;

private:
    RealtimeTokenProvider tokenProvider_;
    std::function<QUrl()> endpoint_;
    CorvelRealtimeSession::Options sessionOptions_;
};

} // namespace corvel
