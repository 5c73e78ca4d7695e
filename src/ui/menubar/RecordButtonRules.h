#pragma once

#include "account/AccountModel.h"
#include "account/RecordingAuthorization.h"
#include "api/APIEntitlement.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace corvel {

class UserDefaults;

// What the status block under the record button shows while no recording runs.
enum class AccountPreflightKind : std::uint8_t {
    nothing,
    realtimeUnavailable,
    remainingTime,
    quotaBlock,
    signedOutHelp,
    graceExpired,
};

// The record button's title and state and the account preflight, as pure functions of the account's
// authorization, the capture permission and the recording state. Instants come from the app's clock.
class RecordButtonRules {
public:
    RecordButtonRules() = delete;

    // The key of the button's title (also its accessible name): stop while recording, the limit that
    // blocks a start, else start.
    static QString titleKey(bool isRecording, const RecordingAuthorization& authorization,
                            const QDateTime& now);
    // Always enabled as the stop control; a start needs the capture permission and an allowed account.
    static bool isEnabled(bool isRecording, bool hasCapturePermission,
                          const RecordingAuthorization& authorization);
    static QString accessibilityHintKey(bool isRecording);

    static AccountPreflightKind preflight(const RecordingAuthorization& authorization,
                                          AccountModel::Status::Kind accountStatus);
    // The remaining-time line's key: this month or today, by the window that binds.
    static QString remainingTimeKey(const APIEntitlement& entitlement, const QDateTime& now);
    // The quota block's message: the lock message, else the monthly limit text.
    static QString quotaBlockMessage(const APIEntitlement& entitlement, const UserDefaults& defaults,
                                     const QDateTime& now);
    // The plans link shows only for a monthly limit on a plan below pro, with a page that may be opened.
    static bool showsUpgradeLink(const APIEntitlement& entitlement, const std::optional<QUrl>& upgradeURL,
                                 const QDateTime& now);
};

} // namespace corvel
