#pragma once

#include <QString>

#include <optional>

namespace corvel {

// How much of the transcript goes with an assistant request: the two character budgets of the
// context builder.
enum class NuvraContextProfile { quick, standard, extended };

// "quick", "standard", "extended"; building accepts exactly those texts.
QString rawValue(NuvraContextProfile profile);
std::optional<NuvraContextProfile> nuvraContextProfile(const QString& rawValue);

// The most characters the context text may hold: 12000, 18000, 24000.
qsizetype characterBudget(NuvraContextProfile profile);
// The characters kept for the most recent discussion: 7000, 9000, 12000.
qsizetype recentCharacterBudget(NuvraContextProfile profile);

size_t qHash(NuvraContextProfile profile, size_t seed = 0) noexcept;

} // namespace corvel
