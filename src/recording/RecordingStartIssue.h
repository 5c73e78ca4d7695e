#pragma once

#include "recording/RecordingStartFailure.h"

#include <QString>

#include <optional>

namespace corvel {

// A refused start as the notes sidebar's record button shows it.
struct RecordingStartIssue {
    RecordingStartFailure kind = RecordingStartFailure::refused;
    std::optional<QString> message;

    friend bool operator==(const RecordingStartIssue&, const RecordingStartIssue&) = default;
};

} // namespace corvel
