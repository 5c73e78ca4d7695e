/*
 * Maps each profile to its raw text and its two character budgets, and finds a profile from text
 * by running the forward mapping over the cases, so both directions rest on one set of strings.
 */
#include "assistant/NuvraContextProfile.h"

#include <QHashFunctions>

namespace corvel {

QString rawValue(NuvraContextProfile profile) {
    switch (profile) {
    case NuvraContextProfile::quick:
        return QStringLiteral("quick");
    case NuvraContextProfile::standard:
        return QStringLiteral("standard");
    case NuvraContextProfile::extended:
        return QStringLiteral("extended");
    }
    return {};
}

std::optional<NuvraContextProfile> nuvraContextProfile(const QString& rawValue) {
    for (const NuvraContextProfile profile :
         {NuvraContextProfile::quick, NuvraContextProfile::standard, NuvraContextProfile::extended}) {
        // The parameter hides the function of the same name, so the call has to be qualified.
        if (corvel::rawValue(profile) == rawValue) {
            return profile;
        }
    }
    return std::nullopt;
}

qsizetype characterBudget(NuvraContextProfile profile) {
    // Rests on the declaration order of the cases: standard has the value 1, which gives 12000 +
    // 6000 * 1 = 18000. Reordering the cases would change the budgets.
    return 12000 + 6000 * static_cast<qsizetype>(profile);
}

qsizetype recentCharacterBudget(NuvraContextProfile profile) {
    switch (profile) {
    case NuvraContextProfile::quick:
        return 7000;
    case NuvraContextProfile::standard:
        return 9000;
    case NuvraContextProfile::extended:
        return 12000;
    }
    return 0;
}

size_t qHash(NuvraContextProfile profile, size_t seed) noexcept {
    return ::qHash(static_cast<int>(profile), seed);
}

} // namespace corvel
