/*
 * Converts the quality label to and from its text and JSON forms. The JSON functions go through
 * the raw-value pair, so a new label must be added to both of those functions.
 */
#include "audio/AudioQuality.h"

#include <stdexcept>

namespace corvel {

QString rawValue(AudioQuality quality) {
    switch (quality) {
    case AudioQuality::high:
        return QStringLiteral("high");
    case AudioQuality::compact:
        return QStringLiteral("compact");
    }
    return {};
}

std::optional<AudioQuality> audioQualityFromRawValue(const QString& raw) {
    if (raw == QLatin1String("high")) {
        return AudioQuality::high;
    }
    if (raw == QLatin1String("compact")) {
        return AudioQuality::compact;
    }
    return std::nullopt;
}

QJsonValue toJson(AudioQuality quality) {
    return rawValue(quality);
}

AudioQuality audioQualityFromJson(const QJsonValue& value) {
    // A JSON value that is not a string is refused by the type check, whatever toString returned
    // for it. Matching is case-sensitive, so "High" throws.
    if (const auto quality = audioQualityFromRawValue(value.toString()); value.isString() && quality) {
        return *quality;
    }
    throw std::invalid_argument("AudioQuality: unknown raw value");
}

} // namespace corvel
