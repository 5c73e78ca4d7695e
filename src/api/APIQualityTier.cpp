/*
 * Converts quality tiers to and from their texts through one table, which serves writing, the
 * optional lookup and the strict decode alike.
 */
#include "api/APIQualityTier.h"

#include "api/APIEnumTable.h"

namespace corvel {

namespace {

const APIEnumTable<APIQualityTier, 3> kTable("APIQualityTier", {{{APIQualityTier::faster, "faster"},
                                                                 {APIQualityTier::balanced, "balanced"},
                                                                 {APIQualityTier::thorough, "thorough"}}});

} // namespace

// This list is separate from the table, so a new tier has to be added to both, and the table's
// size of 3 raised.
QList<APIQualityTier> allAPIQualityTiers() {
    return {APIQualityTier::faster, APIQualityTier::balanced, APIQualityTier::thorough};
}

QString apiQualityTierRawValue(APIQualityTier tier) {
    return kTable.rawValue(tier);
}

std::optional<APIQualityTier> apiQualityTierFromRawValue(const QString& raw) {
    return kTable.fromRawValue(raw);
}

APIQualityTier decodeAPIQualityTier(const QJsonValue& json, const QString& path) {
    return kTable.decodeStrict(json, path);
}

} // namespace corvel
