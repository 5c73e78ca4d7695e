/*
 * Translates skill availabilities to and from their raw texts and lists them all, with a single
 * table behind the three operations.
 */
#include "assistant/NuvraSkillAvailability.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

constexpr std::array<std::pair<NuvraSkillAvailability, const char*>, 3> kRawValues{{
    {NuvraSkillAvailability::DuringMeeting, "duringMeeting"},
    {NuvraSkillAvailability::AfterMeeting, "afterMeeting"},
    {NuvraSkillAvailability::Both, "both"},
}};

} // namespace

QString rawValue(NuvraSkillAvailability value) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == value)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<NuvraSkillAvailability> nuvraSkillAvailability(const QString& rawValue) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (rawValue == QLatin1String(raw))
            return candidate;
    }
    // None, rather than a default, leaves the choice to the caller: reading a skill draft treats
    // it as a failure.
    return std::nullopt;
}

QList<NuvraSkillAvailability> allNuvraSkillAvailabilitys() {
    QList<NuvraSkillAvailability> values;
    // `Both` is listed as a value of its own, after the two phases.
    for (const auto& entry : kRawValues)
        values.append(entry.first);
    return values;
}

} // namespace corvel
