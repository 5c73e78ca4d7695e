#pragma once

#include <QString>

#include <optional>

namespace corvel {

// What a notice is about; the raw value is the case name.
enum class AppNoticeCategory {
    meetingDetected,
    meetingEnded,
    recordingFailure,
    recordingNotice,
    quotaWarning,
    recordingStopped,
    noteReady,
    callNotRecorded,
    allowanceRestored,
    updateAdvisory,
};

QString rawValue(AppNoticeCategory category);
std::optional<AppNoticeCategory> appNoticeCategoryFromRawValue(const QString& rawValue);

} // namespace corvel
