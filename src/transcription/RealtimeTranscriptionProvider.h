#pragma once

#include "transcription/RealtimeTranscriptionRequest.h"
#include "transcription/RealtimeTranscriptionSession.h"
#include "transcription/TranscriptionProviderCapabilities.h"

#include <QCoroTask>

#include <memory>

namespace corvel {

class RealtimeTranscriptionProvider {
public:
    virtual ~RealtimeTranscriptionProvider() = default;

    virtual TranscriptionProviderCapabilities capabilities() const = 0;
    // A new session whose connection is under way; the token provider's error passes unchanged.
    virtual QCoro::Task<std::shared_ptr<RealtimeTranscriptionSession>>
    makeSession(RealtimeTranscriptionRequest request) = 0;
};

} // namespace corvel
