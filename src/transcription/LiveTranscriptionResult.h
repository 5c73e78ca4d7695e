#pragma once

#include "transcription/RealtimeDeliveryReport.h"
#include "transcription/TranscriptionOutput.h"

#include <QString>

#include <optional>

namespace corvel {

// What live transcription hands the stop path of one recording.
struct LiveTranscriptionResult {
    std::optional<TranscriptionOutput> output;
    std::optional<QString> failureMessage;
    std::optional<RealtimeDeliveryReport> delivery;

    friend bool operator==(const LiveTranscriptionResult&, const LiveTranscriptionResult&) = default;
};

} // namespace corvel
