#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// One speaker's stretch of the transcript; the realtime session also uses it for single words.
struct SpeakerTurn {
    QString speaker;
    QString text;
    std::optional<double> startTime; // seconds on the recording's timeline
    std::optional<double> endTime;

    // The record's own stored form (keys "speaker", "text", "startTime", "endTime"); absent times are
    // left out. Reading throws `APIDecodingError` naming the key; null times read as absent.
    QJsonObject toJson() const;
    static SpeakerTurn fromJson(const QJsonValue& json, const QString& path = {});

    friend bool operator==(const SpeakerTurn&, const SpeakerTurn&) = default;
};

size_t qHash(const SpeakerTurn& turn, size_t seed = 0) noexcept;

} // namespace corvel
