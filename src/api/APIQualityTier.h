#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The quality level that summary and assistant requests ask for.
enum class APIQualityTier { faster, balanced, thorough };

// In order: faster, balanced, thorough.
QList<APIQualityTier> allAPIQualityTiers();
QString apiQualityTierRawValue(APIQualityTier tier);
// Exact match of "faster", "balanced" or "thorough"; no value for any other text.
std::optional<APIQualityTier> apiQualityTierFromRawValue(const QString& raw);
APIQualityTier decodeAPIQualityTier(const QJsonValue& json, const QString& path);

} // namespace corvel
