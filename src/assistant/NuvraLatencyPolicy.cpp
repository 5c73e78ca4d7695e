/*
 * Maps latency policies to text and back by scanning one small table, which also supplies the list
 * of all policies.
 */
#include "assistant/NuvraLatencyPolicy.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

// The row count is written out: raising it without adding a row leaves a zeroed entry, which reads
// as `Contextual` with a null text.
constexpr std::array<std::pair<NuvraLatencyPolicy, const char*>, 3> kRawValues{{
    {NuvraLatencyPolicy::Contextual, "contextual"},
    {NuvraLatencyPolicy::Standard, "standard"},
    {NuvraLatencyPolicy::AlwaysFast, "alwaysFast"},
}};

} // namespace

QString rawValue(NuvraLatencyPolicy value) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == value)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<NuvraLatencyPolicy> nuvraLatencyPolicy(const QString& rawValue) {
    for (const auto& [candidate, raw] : kRawValues) {
        // Letter case counts: "alwaysFast" parses, "alwaysfast" gives none.
        if (rawValue == QLatin1String(raw))
            return candidate;
    }
    return std::nullopt;
}

QList<NuvraLatencyPolicy> allNuvraLatencyPolicys() {
    QList<NuvraLatencyPolicy> values;
    for (const auto& entry : kRawValues)
        values.append(entry.first);
    return values;
}

} // namespace corvel
