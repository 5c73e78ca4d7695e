/*
 * Converts evidence policies to and from their stored text. One table serves both directions and
 * the listing, so a policy and its text are paired in a single place.
 */
#include "assistant/NuvraEvidencePolicy.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

constexpr std::array<std::pair<NuvraEvidencePolicy, const char*>, 2> kRawValues{{
    {NuvraEvidencePolicy::Plain, "plain"},
    {NuvraEvidencePolicy::Cited, "cited"},
}};

} // namespace

QString rawValue(NuvraEvidencePolicy value) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == value)
            return QString::fromLatin1(raw);
    }
    // Reached only by a value without a table row; the null string returned matches no row when
    // parsed back.
    return {};
}

std::optional<NuvraEvidencePolicy> nuvraEvidencePolicy(const QString& rawValue) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (rawValue == QLatin1String(raw))
            return candidate;
    }
    return std::nullopt;
}

QList<NuvraEvidencePolicy> allNuvraEvidencePolicys() {
    QList<NuvraEvidencePolicy> values;
    for (const auto& entry : kRawValues)
        values.append(entry.first);
    return values;
}

} // namespace corvel
