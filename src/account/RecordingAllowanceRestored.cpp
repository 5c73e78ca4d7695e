/*
 * Works out from two successive authorizations whether a used-up recording allowance has come
 * back, and words the notification about it. detect first settles which window had held the user
 * back, then whether that window has moved on, and only then computes the time left now. title and
 * message turn the result into localized text.
 */
#include "account/RecordingAllowanceRestored.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

namespace corvel {

namespace {

// A present date against a missing one that stands for the distant past.
bool isLater(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    // A missing `a` is never later, not even than another missing date, so two entitlements
    // without a day end do not count as a rollover.
    if (!a)
        return false;
    return !b || *a > *b;
}

} // namespace

QString RecordingAllowanceRestored::title(const UserDefaults& defaults) const {
    return LocalizationSupport::localizedString(QStringLiteral("notification_allowance_restored_title"),
                                                defaults);
}

QString RecordingAllowanceRestored::message(const UserDefaults& defaults) const {
    const QString key = window == APIQuotaWindow::day
                            ? QStringLiteral("notification_allowance_restored_day")
                            : QStringLiteral("notification_allowance_restored_month");
    const QString duration =
        APIEntitlement::formattedDuration(APIEntitlement::roundedUpToMinute(remainingSeconds), defaults);
    return text::fillPlaceholders(LocalizationSupport::localizedString(key, defaults), {duration});
}

std::optional<RecordingAllowanceRestored>
RecordingAllowanceRestored::detect(const RecordingAuthorization& previous,
                                   const RecordingAuthorization& current, const QDateTime& now) {
    if (previous.kind() != RecordingAuthorization::Kind::quotaExceeded ||
        current.kind() != RecordingAuthorization::Kind::allowed || !previous.entitlement() ||
        !current.entitlement())
        return std::nullopt;
    const APIEntitlement& prev = *previous.entitlement();
    const APIEntitlement& cur = *current.entitlement();

    // The previous day's remainder just before it ended.
    const QDateTime asOf =
        prev.dayEnd ? prev.dayEnd->addSecs(-1) : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const std::optional<qint64> prevDaily = prev.remainingDailySeconds(asOf);
    const qint64 prevMonthly = prev.monthlyRemainingSeconds();
    // The day was the limit only when strictly less was left in it than in the month; a tie goes
    // to the month. With 0 s left today and 3600 s this month the day was binding, with 0 s in
    // both the month was.
    const bool dayWasBinding = prevDaily && *prevDaily < std::max<qint64>(prevMonthly, 0);

    APIQuotaWindow window;
    if (dayWasBinding) {
        // Either end moving forward is enough here, while a month limit below needs a later period
        // end.
        if (!(cur.periodEnd > prev.periodEnd || isLater(cur.dayEnd, prev.dayEnd)))
            return std::nullopt;
        window = APIQuotaWindow::day;
    } else {
        if (!(cur.periodEnd > prev.periodEnd))
            return std::nullopt;
        window = APIQuotaWindow::month;
    }

    const qint64 monthly = std::max<qint64>(cur.monthlyRemainingSeconds(), 0);
    const std::optional<qint64> daily = cur.remainingDailySeconds(now);
    return RecordingAllowanceRestored{window, daily ? std::min(*daily, monthly) : monthly};
}

} // namespace corvel
