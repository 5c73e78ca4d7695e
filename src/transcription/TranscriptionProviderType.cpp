/*
 * Maps provider types to their stored text and back. Matching is exact, so "corvel" in lower case
 * gives nothing. A new type needs a branch in both directions and a list entry, as rawValue()
 * writes anything but Corvel as "Soniox".
 */
#include "transcription/TranscriptionProviderType.h"

namespace corvel {

QString rawValue(TranscriptionProviderType type) {
    return type == TranscriptionProviderType::Corvel ? QStringLiteral("Corvel") : QStringLiteral("Soniox");
}

std::optional<TranscriptionProviderType> transcriptionProviderType(const QString& rawValue) {
    if (rawValue == QLatin1String("Corvel"))
        return TranscriptionProviderType::Corvel;
    if (rawValue == QLatin1String("Soniox"))
        return TranscriptionProviderType::Soniox;
    return std::nullopt;
}

QList<TranscriptionProviderType> allTranscriptionProviderTypes() {
    return {TranscriptionProviderType::Corvel, TranscriptionProviderType::Soniox};
}

} // namespace corvel
