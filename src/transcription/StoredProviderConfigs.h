#pragma once

#include "transcription/SummaryProviderConfig.h"
#include "transcription/TranscriptionProviderConfig.h"

#include <QList>

namespace corvel {

class KeychainStore;

// The provider lists earlier versions kept in the keychain, read the way those versions left them.
// Blocking keychain calls: run on a worker, never on the main thread.
class StoredProviderConfigs {
public:
    // The Soniox entries of "TranscriptionProviderConfigs_v1", normalised for the current models; a
    // list that changed on the way is written back. A list of the oldest form (any provider type
    // text, no realtime model) is read too and written back in the current form. Empty when the item
    // is missing or neither form decodes; such an item is left as it is.
    static QList<TranscriptionProviderConfig> loadTranscriptionProviderConfigs(const KeychainStore& store);

    // "SummaryProviderConfigs_v2" when it decodes. Otherwise the retired single summary key becomes
    // a one-entry OpenAI list, which is stored; the retired key items go only once it is.
    static QList<SummaryProviderConfig> loadSummaryProviderConfigs(const KeychainStore& store);
};

} // namespace corvel
