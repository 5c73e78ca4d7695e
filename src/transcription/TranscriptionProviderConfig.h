#pragma once

#include "transcription/TranscriptionProviderType.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// One configured transcription provider, stored as JSON. Only the managed Corvel configuration is made
// today; stored ones of the former vendor still decode and have their model ids normalised.
struct TranscriptionProviderConfig {
    QUuid id;
    TranscriptionProviderType type = TranscriptionProviderType::Corvel;
    QString displayName;
    QString apiKey;
    std::optional<QString> model;
    std::optional<QString> realtimeModel;

    static TranscriptionProviderConfig managedCorvel();

    QJsonObject toJson() const;
    // Nothing when a required key is missing or of the wrong type, or the type is unknown.
    static std::optional<TranscriptionProviderConfig> fromJson(const QJsonObject& object);

    TranscriptionProviderConfig normalizedForCurrentSonioxModels() const;

    friend bool operator==(const TranscriptionProviderConfig&, const TranscriptionProviderConfig&) = default;
};

} // namespace corvel
