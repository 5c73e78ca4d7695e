/*
 * Lets a caller obtain a provider through a const object without knowing how it is chosen or
 * configured.
 */
#pragma once

#include "transcription/RealtimeTranscriptionProvider.h"

#include <memory>

namespace corvel {

class RealtimeTranscriptionProviderResolving {
public:
    virtual ~RealtimeTranscriptionProviderResolving() = default;
    virtual std::shared_ptr<RealtimeTranscriptionProvider> resolveProvider() const = 0;
};

} // namespace corvel
