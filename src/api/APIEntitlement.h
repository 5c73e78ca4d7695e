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

    // A per-day limit exists and the day window has not ended at `now`.
    bool hasCurrentDailyLimit(const QDateTime& now) const;
    std::optional<qint64> remainingDailySeconds() const;
    std::optional<qint64> remainingDailySeconds(const QDateTime& asOf) const;
    std::optional<qint64> usedDailySeconds(const QDateTime& now) const;
    std::optional<qint64> usedDailySeconds() const;
    // Monthly limit minus monthly use; may be negative.
    qint64 monthlyRemainingSeconds() const;
    // The smaller of the monthly and the current daily remainder, never below 0.
    qint64 effectiveRemainingSeconds(const QDateTime& now) const;
    QuotaWindow bindingWindow(const QDateTime& now) const;
    QuotaWindow bindingWindow() const;

    QString displayPlanName() const;
    std::optional<QString> formattedDailyRemaining(const QDateTime& now) const;
    std::optional<QString> formattedDailyRemaining() const;
    std::optional<QString> formattedDailyLimit(const QDateTime& now) const;
    std::optional<QString> formattedDailyLimit() const;
    QString formattedRemaining(const QDateTime& now) const;
    QString formattedRemaining() const;
    // Absent while 10 seconds or more remain.
    std::optional<QString> quotaLockMessage(const QDateTime& now) const;
    std::optional<QString> quotaLockMessage() const;

    // Whole minutes below an hour, else hours and minutes; seconds are dropped.
    static QString formattedDuration(qint64 seconds);
    // The next whole minute at or above `seconds`; 0 for 0 or less.
    static qint64 roundedUpToMinute(qint64 seconds);
    // The fallback display of a plan key without a name of its own: "team_annual" -> Team Annual.
    static QString capitalisedPlanKey(const QString& plan);
};

} // namespace corvel
