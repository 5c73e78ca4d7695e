#include "recording/KeychainRecordingPreferences.h"

#include "api/APIDecodingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvel {
namespace {

std::optional<QJsonArray> storedArray(const KeychainStore& store, QStringView account) {
    const std::optional<QByteArray> data = store.loadData(account);
    if (!data) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray()) {
        return std::nullopt;
    }
    return document.array();
}

} // namespace

KeychainRecordingPreferences::KeychainRecordingPreferences(KeychainStore store)
    : store_(std::move(store)) {}

QList<TranscriptionProviderConfig> KeychainRecordingPreferences::loadTranscriptionProviderConfigs() const {
    const auto array = storedArray(store_, KeychainStore::kTranscriptionProvidersKey);
    if (!array) {
        return {};
    }
    QList<TranscriptionProviderConfig> configs;
    for (const QJsonValue& value : *array) {
        const auto config =
            value.isObject() ? TranscriptionProviderConfig::fromJson(value.toObject()) : std::nullopt;
        if (!config) {
            // One bad entry makes the list unreadable, as a whole list that does not decode.
            return {};
        }
        configs.append(*config);
    }
    return configs;
}

QList<SummaryProviderConfig> KeychainRecordingPreferences::loadSummaryProviderConfigs() const {
    const auto array = storedArray(store_, KeychainStore::kSummaryProvidersKey);
    if (!array) {
        return {};
    }
    QList<SummaryProviderConfig> configs;
    try {
        for (const QJsonValue& value : *array) {
            configs.append(SummaryProviderConfig::fromJson(value));
        }
    } catch (const APIDecodingError&) {
        // One bad entry makes the list unreadable, as a whole list that does not decode.
        return {};
    }
    return configs;
}

void KeychainRecordingPreferences::deleteRetiredNotionSyncConfig() const {
    store_.deleteRetiredNotionSyncConfig();
}

} // namespace corvel
