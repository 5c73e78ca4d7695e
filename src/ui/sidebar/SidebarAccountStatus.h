#pragma once

#include "api/APIEntitlement.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace corvel {

class UserDefaults;

// The account footer's texts: the one-line status (mostly the recording time left this month, or
// when it comes back), whether the allowance is used up (the line then reads as an error), and the
// spoken hint. Worked out from the entitlement at the moment of drawing, in the app language read
// from the defaults now. Pure; main thread (it reads the defaults).
struct SidebarAccountStatus {
    // Under this many seconds left, recording counts as used up.
    static constexpr qint64 kExhaustedBelowSeconds = 10;

    struct Inputs {
        const UserDefaults& defaults;
        QDateTime now;
        QLocale locale;
        QTimeZone timeZone;
    };

    QString status;
    QString hint;
    bool exhausted = false;

    // No entitlement yet: the plain signed-in line and the open-settings hint.
    static SidebarAccountStatus of(const std::optional<APIEntitlement>& entitlement, const Inputs& inputs);
    static QString quotaStatusLine(const APIEntitlement& entitlement, const Inputs& inputs);
    static bool isExhausted(const APIEntitlement& entitlement, const QDateTime& now);

    friend bool operator==(const SidebarAccountStatus&, const SidebarAccountStatus&) = default;
};

} // namespace corvel
