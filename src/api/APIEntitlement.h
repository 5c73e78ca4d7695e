#pragma once

#include "api/APILimits.h"
#include "api/APIQuotaWindow.h"
#include "api/APIUsage.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

class UserDefaults;

// What the signed-in account may do and how much of it has been used, with the allowance
// arithmetic that the recording gate, the menus and the settings must agree on.
//
// Derived members are judged at an instant: the overloads without one use the current time.
// Counts are clamped and subtractions saturate, so no service figure overflows the arithmetic.
struct APIEntitlement {
    using QuotaWindow = APIQuotaWindow;

    QString plan;
    APILimits limits;
    APIUsage usage;
    QDateTime periodEnd;
    std::optional<QDateTime> dayEnd;
    std::optional<QUrl> upgradeURL;
    std::optional<QString> minimumVersion;
    std::optional<QUrl> updateURL;

    static constexpr const char* kTypeName = "APIEntitlement";
    static APIEntitlement fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APIEntitlement&, const APIEntitlement&) = default;

    // Quantities judged at `now` (the current time unless given).
    // A per-day limit exists and the day window has not ended.
    bool hasCurrentDailyLimit(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    std::optional<qint64>
    remainingDailySeconds(const QDateTime& asOf = QDateTime::currentDateTimeUtc()) const;
    std::optional<qint64> usedDailySeconds(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // Monthly limit minus monthly use; may be negative.
    qint64 monthlyRemainingSeconds() const;
    // The smaller of the monthly and the current daily remainder, never below 0.
    qint64 effectiveRemainingSeconds(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    QuotaWindow bindingWindow(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // Texts in the app language current in `defaults`.
    QString displayPlanName(const UserDefaults& defaults) const;
    std::optional<QString>
    formattedDailyRemaining(const UserDefaults& defaults,
                            const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    std::optional<QString> formattedDailyLimit(const UserDefaults& defaults,
                                               const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    QString formattedRemaining(const UserDefaults& defaults,
                               const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // Absent while 10 seconds or more remain.
    std::optional<QString> quotaLockMessage(const UserDefaults& defaults,
                                            const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // The localisation key of the lock message, when there is one.
    std::optional<QString> quotaLockKey(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // Whole minutes below an hour, else hours and minutes; seconds are dropped.
    static QString formattedDuration(qint64 seconds, const UserDefaults& defaults);
    // The next whole minute at or above `seconds`; 0 for 0 or less.
    static qint64 roundedUpToMinute(qint64 seconds);
    // The fallback display of a plan key without a name of its own: "team_annual" -> Team Annual.
    static QString capitalisedPlanKey(const QString& plan);
};

} // namespace corvel
