/*
 * Builds the two localised texts of a quota warning. Both test only for the day window; any other
 * value gets the month wording. The title has the time left filled in, while the description is
 * returned as looked up.
 */
#include "recording/RecordingQuotaWarning.h"

#include "api/APIEntitlement.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

namespace corvel {

QString RecordingQuotaWarning::title(const UserDefaults& defaults) const {
    const QString key = window == APIQuotaWindow::day
                            ? QStringLiteral("notification_quota_warning_title_today")
                            : QStringLiteral("notification_quota_warning_title_month");
    // Rounding comes before formatting, so a started minute counts as a whole one: 61 seconds are
    // formatted as 120.
    const QString left =
        APIEntitlement::formattedDuration(APIEntitlement::roundedUpToMinute(remainingSeconds), defaults);
    return text::fillPlaceholders(LocalizationSupport::localizedString(key, defaults), {left});
}

QString RecordingQuotaWarning::detail(const UserDefaults& defaults) const {
    const QString key = window == APIQuotaWindow::day
                            ? QStringLiteral("notification_quota_warning_description_today")
                            : QStringLiteral("notification_quota_warning_description_month");
    return LocalizationSupport::localizedString(key, defaults);
}

} // namespace corvel
