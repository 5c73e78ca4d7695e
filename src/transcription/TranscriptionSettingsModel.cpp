/*
 * Keeps the provider lists, the active id of each and the quality tier, with the user defaults as
 * backing store. Construction settles each active id from the argument, then the defaults, then
 * the first list entry. Assigning an active id updates the member, then the defaults, then emits
 * the signal. Replacing a list leaves the active id alone, so activeSummaryProvider() searches
 * anew on each call and can come back empty.
 */
#include "transcription/TranscriptionSettingsModel.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <algorithm>
#include <utility>

namespace corvel {

namespace {

// Changing a key text orphans the choice already stored under it, and construction then falls back
// to the first configuration or the balanced tier.
const QString kActiveTranscriptionKey = QStringLiteral("activeTranscriptionProviderId");
const QString kActiveSummaryKey = QStringLiteral("activeSummaryProviderId");
const QString kQualityTierKey = QStringLiteral("preferredAIQualityTier");

// The given id, else the stored one; kept when a configuration has it, else the first configuration's.
template <class Config>
std::optional<QUuid> resolveActiveId(const QList<Config>& configs, std::optional<QUuid> given,
                                     const UserDefaults& defaults, const QString& key) {
    std::optional<QUuid> candidate = given;
    // The defaults are consulted only when no id is given: a given id that matches no
    // configuration goes straight to the first one, even if the stored id would match. Stored text
    // that is no UUID counts as no candidate.
    if (!candidate) {
        if (const std::optional<QString> stored = defaults.string(key))
            candidate = text::parseUUID(*stored);
    }
    const bool known = candidate && std::any_of(configs.begin(), configs.end(), [&](const Config& config) {
                           return config.id == *candidate;
                       });
    if (known)
        return candidate;
    if (configs.isEmpty())
        return std::nullopt;
    return configs.first().id;
}

void persist(UserDefaults& defaults, const QString& key, const std::optional<QUuid>& id) {
    // An empty id removes the key, so the next construction finds nothing stored and picks the
    // first configuration.
    if (id)
        defaults.setString(key, text::uuidText(*id));
    else
        defaults.remove(key);
}

} // namespace

TranscriptionSettingsModel::TranscriptionSettingsModel(
    UserDefaults& userDefaults, QList<TranscriptionProviderConfig> transcriptionProviderConfigs,
    std::optional<QUuid> activeTranscriptionProviderId, QList<SummaryProviderConfig> summaryProviderConfigs,
    std::optional<QUuid> activeSummaryProviderId, std::optional<APIQualityTier> preferredAIQualityTier,
    QObject* parent)
    : QObject(parent)
    , userDefaults_(userDefaults)
    , transcriptionConfigs_(std::move(transcriptionProviderConfigs))
    , summaryConfigs_(std::move(summaryProviderConfigs)) {
    // Reads the members, not the list parameters, which were moved from in the initialiser list.
    activeTranscriptionId_ = resolveActiveId(transcriptionConfigs_, activeTranscriptionProviderId,
                                             userDefaults_, kActiveTranscriptionKey);
    activeSummaryId_ =
        resolveActiveId(summaryConfigs_, activeSummaryProviderId, userDefaults_, kActiveSummaryKey);
    if (preferredAIQualityTier) {
        tier_ = *preferredAIQualityTier;
    } else if (const std::optional<QString> stored = userDefaults_.string(kQualityTierKey)) {
        // Unknown stored text gives the balanced tier, the same as having nothing stored.
        tier_ = apiQualityTierFromRawValue(*stored).value_or(APIQualityTier::balanced);
    }
}

void TranscriptionSettingsModel::setTranscriptionProviderConfigs(QList<TranscriptionProviderConfig> configs) {
    transcriptionConfigs_ = std::move(configs);
    Q_EMIT transcriptionProviderConfigsChanged();
}

void TranscriptionSettingsModel::setActiveTranscriptionProviderId(std::optional<QUuid> id) {
    // The id is taken without checking it against the list. Member and defaults are both set
    // before the signal, so a directly connected slot sees the new value in either place.
    activeTranscriptionId_ = id;
    persist(userDefaults_, kActiveTranscriptionKey, id);
    Q_EMIT activeTranscriptionProviderIdChanged();
}

void TranscriptionSettingsModel::setSummaryProviderConfigs(QList<SummaryProviderConfig> configs) {
    summaryConfigs_ = std::move(configs);
    Q_EMIT summaryProviderConfigsChanged();
}

void TranscriptionSettingsModel::setActiveSummaryProviderId(std::optional<QUuid> id) {
    activeSummaryId_ = id;
    persist(userDefaults_, kActiveSummaryKey, id);
    Q_EMIT activeSummaryProviderIdChanged();
}

std::optional<SummaryProviderConfig> TranscriptionSettingsModel::activeSummaryProvider() const {
    if (!activeSummaryId_)
        return std::nullopt;
    const auto found =
        std::find_if(summaryConfigs_.begin(), summaryConfigs_.end(),
                     [&](const SummaryProviderConfig& config) { return config.id == *activeSummaryId_; });
    if (found == summaryConfigs_.end())
        return std::nullopt;
    return *found;
}

} // namespace corvel
