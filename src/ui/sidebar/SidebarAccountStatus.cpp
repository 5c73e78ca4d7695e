/*
 * Turns an entitlement and the inputs of one moment into the footer's status line, hint and
 * exhausted flag. Without an entitlement of() gives the signed-in texts; otherwise
 * quotaStatusLine() picks the visible line, while of() builds the hint from the time left.
 * isExhausted() decides both the wording and the flag from the same `now`, so the two agree.
 * Nothing is kept between calls.
 */
#include "ui/sidebar/SidebarAccountStatus.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "foundation/Text.h"

namespace corvel {

namespace {

QString localized(const char* key, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
}

// The month's time left as the footer names it: rounded up to a whole minute, nothing below zero.
QString monthText(const APIEntitlement& entitlement, const UserDefaults& defaults) {
    return APIEntitlement::formattedDuration(
        APIEntitlement::roundedUpToMinute(entitlement.monthlyRemainingSeconds()), defaults);
}

} // namespace

// The comparison is strict: with exactly 10 seconds left the allowance still counts as usable,
// with 9 it is used up.
bool SidebarAccountStatus::isExhausted(const APIEntitlement& entitlement, const QDateTime& now) {
    // A use above the allowance counts as nothing left, never as a negative amount.
    return entitlement.effectiveRemainingSeconds(now) < kExhaustedBelowSeconds;
}

QString SidebarAccountStatus::quotaStatusLine(const APIEntitlement& entitlement, const Inputs& inputs) {
    const UserDefaults& defaults = inputs.defaults;
    if (!isExhausted(entitlement, inputs.now)) {
        // The monthly time even while a daily limit applies: the hint names the day's.
        return text::fillPlaceholders(localized("sidebar_quota_remaining_month", defaults),
                                      {monthText(entitlement, defaults)});
    }
    // From here on the allowance is used up. When the month is the limit that binds, a new day
    // would not help, so the line names the end of the period.
    if (entitlement.bindingWindow(inputs.now) == APIEntitlement::QuotaWindow::month) {
        const MediumDateTimeFormatter formatter(inputs.locale, inputs.timeZone);
        return text::fillPlaceholders(localized("quota_compact_month_reached", defaults),
                                      {formatter.string(entitlement.periodEnd)});
    }
    // The end of the day is given as a time alone, in the zone and locale of the inputs: 22:00 UTC
    // reads as midnight two hours further east. Without a known end the general text below is
    // used.
    if (entitlement.dayEnd) {
        const QTime dayEnd = entitlement.dayEnd->toTimeZone(inputs.timeZone).time();
        return text::fillPlaceholders(localized("quota_compact_daily_reached", defaults),
                                      {inputs.locale.toString(dayEnd, QLocale::ShortFormat)});
    }
    return localized("quota_daily_limit_reached", defaults);
}

SidebarAccountStatus SidebarAccountStatus::of(const std::optional<APIEntitlement>& entitlement,
                                              const Inputs& inputs) {
    const UserDefaults& defaults = inputs.defaults;
    const QString openSettings = localized("account_open_settings", defaults);
    if (!entitlement) {
        return {localized("account_signed_in", defaults), openSettings, false};
    }
    const QString month = monthText(*entitlement, defaults);
    const std::optional<QString> day = entitlement->formattedDailyRemaining(defaults, inputs.now);
    // With a daily amount the hint names both, the day first; without one it falls back to the
    // month's text.
    const QString left =
        day ? text::fillPlaceholders(localized("quota_both_remaining", defaults), {*day, month})
            : text::fillPlaceholders(localized("sidebar_quota_remaining_month", defaults), {month});
    return {quotaStatusLine(*entitlement, inputs), left + QStringLiteral(". ") + openSettings,
            isExhausted(*entitlement, inputs.now)};
}

} // namespace corvel
