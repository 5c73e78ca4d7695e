#pragma once

#include <QString>

#include <optional>

namespace corvel {

// How long an assistant answer is wanted, in the service's units. Every reusable prompt has one,
// chosen by its identifier.
enum class NuvraResponseBudget { brief = 320, concise = 512, standard = 768, extended = 1500 };

int rawValue(NuvraResponseBudget budget);
// Exactly 320, 512, 768 or 1500; none for any other value.
std::optional<NuvraResponseBudget> nuvraResponseBudget(int rawValue);
// The budget of the reusable prompt with this identifier (compared exactly, letter case included).
NuvraResponseBudget nuvraResponseBudgetForPrompt(const QString& promptID);

} // namespace corvel
