/*
 * Holds plan limits as a plain value, where an empty optional means the service sent null or
 * nothing, which differs from a limit of 0.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// The limits of the account's plan.
struct APILimits {
    qint64 transcriptionSeconds = 0;
    std::optional<qint64> transcriptionSecondsPerDay;
    std::optional<QString> maxQualityTier;
    std::optional<QString> audioQuality;
    bool realtimeEnabled = false;
    std::optional<qint64> assistantMessages;
    std::optional<qint64> noteHistoryDays;
    std::optional<qint64> audioRetentionDays;

    static APILimits fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    // An empty optional equals only another empty one.
    friend bool operator==(const APILimits&, const APILimits&) = default;
};

} // namespace corvel
