#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

enum class TranscriptionProviderType { Corvel, Soniox };

// "Corvel" and "Soniox"; any other text is no type.
QString rawValue(TranscriptionProviderType type);
std::optional<TranscriptionProviderType> transcriptionProviderType(const QString& rawValue);
QList<TranscriptionProviderType> allTranscriptionProviderTypes();

} // namespace corvel
