/*
 * Holds three independent feature flags for a provider, each off until set, so a
 * default-constructed value claims no support.
 */
#pragma once

namespace corvel {

struct TranscriptionProviderCapabilities {
    bool supportsRealtime = false;
    bool supportsSpeakerDiarization = false;
    bool supportsTokenTimestamps = false;

    friend bool operator==(const TranscriptionProviderCapabilities&,
                           const TranscriptionProviderCapabilities&) = default;
};

} // namespace corvel
