#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// What the account has used in the current period and day.
struct APIUsage {
    qint64 transcriptionSeconds = 0;
    std::optional<qint64> transcriptionSecondsToday;
    qint64 assistantMessages = 0;

    static APIUsage fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APIUsage&, const APIUsage&) = default;
};

} // namespace corvel
