#pragma once

#include "api/APIQualityTier.h"
#include "transcription/SummaryProviderConfig.h"
#include "transcription/TranscriptionProviderConfig.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

namespace corvel {

class UserDefaults;

// The provider selection: the transcription and summary configurations with the active one of each, and
// the preferred quality tier of assistant requests. The two active identifiers are persisted in the user
// defaults (upper-case UUID text under "activeTranscriptionProviderId" and "activeSummaryProviderId")
// whenever they are assigned; construction writes nothing. Main thread only.
class TranscriptionSettingsModel : public QObject {
    Q_OBJECT

public:
    // `userDefaults` is not owned: the composition root keeps it alive longer than this model. An
    // active id that is not given is read from the defaults; an id matching no configuration falls back
    // to the first configuration's. A tier that is not given is read from "preferredAIQualityTier".
    TranscriptionSettingsModel(UserDefaults& userDefaults,
                               QList<TranscriptionProviderConfig> transcriptionProviderConfigs,
                               std::optional<QUuid> activeTranscriptionProviderId,
                               QList<SummaryProviderConfig> summaryProviderConfigs,
                               std::optional<QUuid> activeSummaryProviderId,
                               std::optional<APIQualityTier> preferredAIQualityTier,
                               QObject* parent = nullptr);

    const QList<TranscriptionProviderConfig>& transcriptionProviderConfigs() const {
        return transcriptionConfigs_;
    }
    void setTranscriptionProviderConfigs(QList<TranscriptionProviderConfig> configs);
    std::optional<QUuid> activeTranscriptionProviderId() const { return activeTranscriptionId_; }
    // Writes the defaults on every assignment, also of an equal value.
    void setActiveTranscriptionProviderId(std::optional<QUuid> id);

    const QList<SummaryProviderConfig>& summaryProviderConfigs() const { return summaryConfigs_; }
    void setSummaryProviderConfigs(QList<SummaryProviderConfig> configs);
    std::optional<QUuid> activeSummaryProviderId() const { return activeSummaryId_; }
    void setActiveSummaryProviderId(std::optional<QUuid> id);

    APIQualityTier preferredAIQualityTier() const { return tier_; }

    // The summary configuration whose id is the active one; nothing when none matches.
    std::optional<SummaryProviderConfig> activeSummaryProvider() const;

Q_SIGNALS:
    void transcriptionProviderConfigsChanged();
    void activeTranscriptionProviderIdChanged();
    void summaryProviderConfigsChanged();
    void activeSummaryProviderIdChanged();

private:
    UserDefaults& userDefaults_;
    QList<TranscriptionProviderConfig> transcriptionConfigs_;
    std::optional<QUuid> activeTranscriptionId_;
    QList<SummaryProviderConfig> summaryConfigs_;
    std::optional<QUuid> activeSummaryId_;
    APIQualityTier tier_ = APIQualityTier::balanced;
};

} // namespace corvel
