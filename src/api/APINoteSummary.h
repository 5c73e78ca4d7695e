/*
 * A value type whose optional fields keep "not sent" apart from a real value. For `hasSummary` and
 * `archived` that makes three states, true, false and unset, so test the optional before its
 * content.
 */
#pragma once

#include "api/APISummaryStatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// The short form of a note for lists.
struct APINoteSummary {
    QString id;
    std::optional<QString> clientID;
    QString title;
    QDateTime startedAt;
    double durationSeconds = 0;
    QDateTime updatedAt;
    std::optional<bool> hasSummary;
    std::optional<APISummaryStatus> summaryStatus;
    std::optional<bool> archived;
    std::optional<QString> groupID;

    static APINoteSummary fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APINoteSummary&, const APINoteSummary&) = default;
};

} // namespace corvel
