#pragma once

#include "transcription/SummaryProviderConfig.h"
#include "transcription/TranscriptionProviderConfig.h"

#include <QList>

namespace corvel {

// The keychain items the recording preferences read and retire. The calls block on the keyring:
// they run on the preferences store's worker, never on the main thread.
class RecordingPreferencesKeychain {
public:
    virtual ~RecordingPreferencesKeychain() = default;

    // The stored lists of earlier versions; empty when an item is missing or does not decode.
    virtual QList<TranscriptionProviderConfig> loadTranscriptionProviderConfigs() const = 0;
    virtual QList<SummaryProviderConfig> loadSummaryProviderConfigs() const = 0;
    // Failures are ignored.
    virtual void deleteRetiredNotionSyncConfig() const = 0;
};

} // namespace corvel
