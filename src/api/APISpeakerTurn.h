#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// One speaker's turn; times are seconds from the start of the recording.
struct APISpeakerTurn {
    QString speaker;
    QString text;
    std::optional<double> startTime;
    std::optional<double> endTime;

    static APISpeakerTurn fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APISpeakerTurn&, const APISpeakerTurn&) = default;
};

} // namespace corvel
