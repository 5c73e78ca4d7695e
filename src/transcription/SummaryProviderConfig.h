#pragma once

#include "transcription/SummaryProviderType.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

class QDebug;

namespace corvel {

// One AI provider of the retired bring-your-own summary settings. The records survive as stored
// settings and are carried along; nothing reads the provider, credential or options to reach
// anything, and no request contains any of them.
//
// `apiKey` is a credential: it lives only in the keychain item, and neither the debug output nor a
// decoding error ever shows it.
struct SummaryProviderConfig {
    QUuid id;
    SummaryProviderType type = SummaryProviderType::openAI;
    QString displayName;
    QString apiKey;
    std::optional<QString> customEndpoint;
    std::optional<QString> customModel;
    std::optional<QString> executablePath;
    std::optional<QString> reasoningEffort;
    std::optional<bool> fastModeEnabled;
    std::optional<QString> codexPerformanceProfile;
    std::optional<QString> codexCustomSpeedMode;

    // Keys equal the field names; absent options are left out. Reading requires "id" (UUID text),
    // "type" (a raw value of `SummaryProviderType`), "displayName" and "apiKey", and throws
    // `APIDecodingError` naming the key (never its value) otherwise.
    QJsonObject toJson() const;
    static SummaryProviderConfig fromJson(const QJsonValue& json, const QString& path = {});

    friend bool operator==(const SummaryProviderConfig&, const SummaryProviderConfig&) = default;
};

// The record with its credential masked.
QDebug operator<<(QDebug debug, const SummaryProviderConfig& config);

} // namespace corvel
