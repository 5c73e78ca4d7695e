#pragma once

#include "transcription/CorvelRealtimeTranscriptionProvider.h"
#include "transcription/RealtimeTranscriptionProviderResolving.h"

#include <QVariantMap>

#include <optional>

namespace corvel {

// Always yields the Corvel service's provider, aimed at the realtime socket of the service
// configuration in force; no stored configuration is consulted.
class RealtimeTranscriptionProviderRegistry final : public RealtimeTranscriptionProviderResolving {
public:
    // `infoDictionary` is the app-info table the service configuration is resolved from, beside
    // the process environment.
    RealtimeTranscriptionProviderRegistry(RealtimeTokenProvider tokenProvider,
                                          CorvelRealtimeSession::Options sessionOptions,
                                          std::optional<QVariantMap> infoDictionary = {});

    // The registry of an app without a signed-in account: every session fails with
    // `APIError::notAuthenticated` before a socket is opened.
    static RealtimeTranscriptionProviderRegistry unauthenticated();

    std::shared_ptr<RealtimeTranscriptionProvider> resolveProvider() const override;

private:
    RealtimeTokenProvider tokenProvider_;
    CorvelRealtimeSession::Options sessionOptions_;
    std::optional<QVariantMap> infoDictionary_;
};

} // namespace corvel
