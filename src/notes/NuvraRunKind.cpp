/*
 * Maps the two run kinds to their stored strings and back by exact comparison, so both functions
 * must change together for a round trip to hold.
 */
#include "notes/NuvraRunKind.h"

namespace corvel {

QString rawValue(NuvraRunKind kind) {
    return kind == NuvraRunKind::Question ? QStringLiteral("question") : QStringLiteral("reusablePrompt");
}

std::optional<NuvraRunKind> nuvraRunKind(const QString& rawValue) {
    if (rawValue == QLatin1String("question"))
        return NuvraRunKind::Question;
    if (rawValue == QLatin1String("reusablePrompt"))
        return NuvraRunKind::ReusablePrompt;
    return std::nullopt;
}

} // namespace corvel
