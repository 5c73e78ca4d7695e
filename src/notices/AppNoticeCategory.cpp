/*
 * Translates categories to text and back with one table, searched from the top in both directions.
 */
#include "notices/AppNoticeCategory.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

using Entry = std::pair<AppNoticeCategory, const char*>;

// A new category needs a row here and a larger count. Without the row, rawValue gives an empty
// string and a notice saved with it is rejected by AppNotice::fromJson. A count above the number
// of rows would leave entries with a null text.
constexpr std::array<Entry, 10> entries{{
    {AppNoticeCategory::meetingDetected, "meetingDetected"},
    {AppNoticeCategory::meetingEnded, "meetingEnded"},
    {AppNoticeCategory::recordingFailure, "recordingFailure"},
    {AppNoticeCategory::recordingNotice, "recordingNotice"},
    {AppNoticeCategory::quotaWarning, "quotaWarning"},
    {AppNoticeCategory::recordingStopped, "recordingStopped"},
    {AppNoticeCategory::noteReady, "noteReady"},
    {AppNoticeCategory::callNotRecorded, "callNotRecorded"},
    {AppNoticeCategory::allowanceRestored, "allowanceRestored"},
    {AppNoticeCategory::updateAdvisory, "updateAdvisory"},
}};

} // namespace

QString rawValue(AppNoticeCategory category) {
    for (const auto& [value, raw] : entries) {
        if (value == category) {
            return QString::fromLatin1(raw);
        }
    }
    return {};
}

std::optional<AppNoticeCategory> appNoticeCategoryFromRawValue(const QString& text) {
    for (const auto& [value, raw] : entries) {
        if (text == QLatin1String(raw)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace corvel
