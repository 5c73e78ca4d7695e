/*
 * Answers the recording preferences' keychain calls from the store it holds, through
 * `StoredProviderConfigs` for the provider lists and directly for the retired item.
 */
#include "recording/KeychainRecordingPreferences.h"

#include "transcription/StoredProviderConfigs.h"

namespace corvel {

KeychainRecordingPreferences::KeychainRecordingPreferences(KeychainStore store)
    : store_(std::move(store)) {}

// Keeps no copy of the result; another call goes through the reader again.
QList<TranscriptionProviderConfig> KeychainRecordingPreferences::loadTranscriptionProviderConfigs() const {
    return StoredProviderConfigs::loadTranscriptionProviderConfigs(store_);
}

QList<SummaryProviderConfig> KeychainRecordingPreferences::loadSummaryProviderConfigs() const {
    return StoredProviderConfigs::loadSummaryProviderConfigs(store_);
}

void KeychainRecordingPreferences::deleteRetiredNotionSyncConfig() const {
    store_.deleteRetiredNotionSyncConfig();
}

} // namespace corvel
