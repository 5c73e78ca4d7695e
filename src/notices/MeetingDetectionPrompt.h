#pragma once

#include "notices/MeetingDetectionApp.h"

#include <QDateTime>
#include <QString>

namespace corvel {

// A detected meeting offered for recording.
struct MeetingDetectionPrompt {
    MeetingDetectionApp app;
    QDateTime detectedAt;

    // The prompt's second line, resolved in the current application language.
    QString subtitle() const;

    friend bool operator==(const MeetingDetectionPrompt&, const MeetingDetectionPrompt&) = default;
};

} // namespace corvel
