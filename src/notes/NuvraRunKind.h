#pragma once

#include <QString>

#include <optional>

namespace corvel {

// Whether a stored assistant run answered a free question or a reusable prompt. The raw value is
// what a note file stores as the run's kind.
enum class NuvraRunKind { Question, ReusablePrompt };

// "question" and "reusablePrompt"; any other text (other letter case included) gives nothing.
QString rawValue(NuvraRunKind kind);
std::optional<NuvraRunKind> nuvraRunKind(const QString& rawValue);

} // namespace corvel
