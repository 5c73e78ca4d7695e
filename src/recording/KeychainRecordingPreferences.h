#pragma once

#include "foundation/KeychainStore.h"
#include "recording/RecordingPreferencesKeychain.h"

namespace corvel {

// The recording preferences' items in the app's keychain store: the provider lists of earlier
// versions (read as `StoredProviderConfigs` reads them), and the retired Notion sync item.
class KeychainRecordingPreferences final : public RecordingPreferencesKeychain {
public:
    explicit KeychainRecordingPreferences(KeychainStore store);

    QList<TranscriptionProviderConfig> loadTranscriptionProviderConfigs() const override;
    QList<SummaryProviderConfig> loadSummaryProviderConfigs() const override;
    void deleteRetiredNotionSyncConfig() const override;

private:
    KeychainStore store_;
};

} // namespace corvel
