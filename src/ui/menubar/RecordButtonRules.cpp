/*
 * Decides what the record button and the block below it show, as localization keys, flags and enum
 * values; quotaBlockMessage alone returns finished text. Nothing is stored, so an answer depends
 * on the arguments, and callers should pass the same `now` to related calls to get the same quota
 * window in each. The recording state is tested before the account, so a lost permission or a
 * used-up quota does not take the stop control away.
 */
#include "ui/menubar/RecordButtonRules.h"

#include "foundation/LocalizationSupport.h"

namespace corvel {

QString RecordButtonRules::titleKey(bool isRecording, const RecordingAuthorization& authorization,
                                    const QDateTime& now) {
    if (isRecording) {
        return QStringLiteral("stop_recording");
    }
    // The entitlement is needed to tell which window binds. Without one the title stays the start
    // title, even though the kind is quotaExceeded.
    if (authorization.kind() == RecordingAuthorization::Kind::quotaExceeded && authorization.entitlement()) {
        return authorization.entitlement()->bindingWindow(now) == APIQuotaWindow::day
                   ? QStringLiteral("quota_daily_limit_reached")
                   : QStringLiteral("quota_monthly_limit_reached");
    }
    return QStringLiteral("start_recording");
}

bool RecordButtonRules::isEnabled(bool isRecording, bool hasCapturePermission,
                                  const RecordingAuthorization& authorization) {
    if (isRecording) {
        return true;
    }
    return hasCapturePermission && authorization.isAllowed();
}

QString RecordButtonRules::accessibilityHintKey(bool isRecording) {
    return isRecording ? QStringLiteral("accessibility_stop_recording_hint")
                       : QStringLiteral("accessibility_start_recording_hint");
}

AccountPreflightKind RecordButtonRules::preflight(const RecordingAuthorization& authorization,
                                                  AccountModel::Status::Kind accountStatus) {
    // The authorization decides; the account status matters only for signedOut, where `checking`
    // holds the help text back.
    switch (authorization.kind()) {
    case RecordingAuthorization::Kind::allowed:
        // Allowed without an entitlement means there are no limits to report, so the block stays
        // empty.
        if (!authorization.entitlement()) {
            return AccountPreflightKind::nothing;
        }
        return authorization.entitlement()->limits.realtimeEnabled
                   ? AccountPreflightKind::remainingTime
                   : AccountPreflightKind::realtimeUnavailable;
    case RecordingAuthorization::Kind::quotaExceeded:
        return AccountPreflightKind::quotaBlock;
    case RecordingAuthorization::Kind::signedOut:
        // While the stored session is still being restored nothing is known yet.
        return accountStatus == AccountModel::Status::Kind::checking ? AccountPreflightKind::nothing
                                                                     : AccountPreflightKind::signedOutHelp;
    case RecordingAuthorization::Kind::graceExpired:
        return AccountPreflightKind::graceExpired;
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new kind. Until it is handled, such a kind shows nothing.
    return AccountPreflightKind::nothing;
}

QString RecordButtonRules::remainingTimeKey(const APIEntitlement& entitlement, const QDateTime& now) {
    return entitlement.bindingWindow(now) == APIQuotaWindow::day
               ? QStringLiteral("menu_transcription_remaining_today")
               : QStringLiteral("menu_transcription_remaining");
}

QString RecordButtonRules::quotaBlockMessage(const APIEntitlement& entitlement, const UserDefaults& defaults,
                                             const QDateTime& now) {
    // The entitlement's own message wins; the monthly text is used only when it returns none.
    if (std::optional<QString> lock = entitlement.quotaLockMessage(defaults, now)) {
        return *lock;
    }
    return LocalizationSupport::localizedString(QStringLiteral("quota_monthly_limit_reached"), defaults);
}

bool RecordButtonRules::showsUpgradeLink(const APIEntitlement& entitlement,
                                         const std::optional<QUrl>& upgradeURL, const QDateTime& now) {
    // An exact comparison with two plan names; any other plan text counts as below pro.
    const bool proPlan =
        entitlement.plan == QLatin1String("pro") || entitlement.plan == QLatin1String("pro_plus");
    // All three conditions must hold: a plan other than these two with a link gets it while the
    // month binds, but not while the day does.
    return entitlement.bindingWindow(now) == APIQuotaWindow::month && upgradeURL.has_value() && !proPlan;
}

} // namespace corvel
