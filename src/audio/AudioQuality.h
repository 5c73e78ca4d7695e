#pragma once

#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <optional>

namespace corvel {

// Quality label kept with a recording; the recorders never see it.
enum class AudioQuality {
    high,
    compact,
};

QString rawValue(AudioQuality quality);
std::optional<AudioQuality> audioQualityFromRawValue(const QString& raw);

QJsonValue toJson(AudioQuality quality);
// Throws std::invalid_argument when the value is not one of the raw values.
AudioQuality audioQualityFromJson(const QJsonValue& value);

inline size_t qHash(AudioQuality quality, size_t seed = 0) noexcept {
    return static_cast<size_t>(quality) ^ seed;
}

} // namespace corvel
