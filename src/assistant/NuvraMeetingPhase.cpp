/*
 * Gives each meeting phase two texts: a fixed raw value, looked up in a table that also serves
 * parsing and listing, and a localised name for display, chosen apart from that table.
 */
#include "assistant/NuvraMeetingPhase.h"

#include "foundation/LocalizationSupport.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

constexpr std::array<std::pair<NuvraMeetingPhase, const char*>, 2> kRawValues{{
    {NuvraMeetingPhase::DuringMeeting, "duringMeeting"},
    {NuvraMeetingPhase::AfterMeeting, "afterMeeting"},
}};

} // namespace

QString rawValue(NuvraMeetingPhase value) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == value) {
            return QString::fromLatin1(raw);
        }
    }
    return {};
}

std::optional<NuvraMeetingPhase> nuvraMeetingPhase(const QString& rawValue) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (rawValue == QLatin1String(raw)) {
            return candidate;
        }
    }
    return std::nullopt;
}

QList<NuvraMeetingPhase> allNuvraMeetingPhases() {
    QList<NuvraMeetingPhase> values;
    // The list follows the table's order, so moving a row changes what callers iterate over.
    for (const auto& entry : kRawValues) {
        values.append(entry.first);
    }
    return values;
}

QString displayName(NuvraMeetingPhase value, const UserDefaults& defaults) {
    // A two-way choice, not a lookup: a phase added to the table would still get the after-meeting
    // name until it is given a key here.
    const QString key = value == NuvraMeetingPhase::DuringMeeting ? QStringLiteral("nuvra_skill_phase_during")
                                                                  : QStringLiteral("nuvra_skill_phase_after");
    return LocalizationSupport::localizedString(key, defaults);
}

} // namespace corvel
