/*
 * Loads the provider lists kept as JSON arrays in the keychain and moves older forms to the
 * current one as it reads. The transcription list is tried as current entries, then as the oldest
 * ones, and only its Soniox entries survive. The summary list, when absent or unreadable, is
 * rebuilt from a single older token if there is one. Loading can therefore write to the store, and
 * a failed write does not change what the caller gets.
 */
#include "transcription/StoredProviderConfigs.h"

#include "api/APIDecodingError.h"
#include "foundation/KeychainStore.h"
#include "foundation/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace corvel {
namespace {

// The oldest transcription-provider entry: any provider type text, no realtime model.
struct RawProviderConfig {
    QUuid id;
    QString type;
    QString displayName;
    QString apiKey;
    std::optional<QString> model;

    static std::optional<RawProviderConfig> fromJson(const QJsonValue& json) {
        if (!json.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = json.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue type = object.value(QStringLiteral("type"));
        const QJsonValue displayName = object.value(QStringLiteral("displayName"));
        const QJsonValue apiKey = object.value(QStringLiteral("apiKey"));
        const QJsonValue model = object.value(QStringLiteral("model"));
        // A missing key reads as undefined and fails isString too, so all four fields are
        // required.
        if (!id.isString() || !type.isString() || !displayName.isString() || !apiKey.isString()) {
            return std::nullopt;
        }
        const std::optional<QUuid> uuid = text::parseUUID(id.toString());
        if (!uuid) {
            return std::nullopt;
        }
        RawProviderConfig raw{*uuid, type.toString(), displayName.toString(), apiKey.toString(),
                              std::nullopt};
        // An absent or null model means none, but any other type, such as a number, rejects the
        // entry and with it the whole list.
        if (model.isString()) {
            raw.model = model.toString();
        } else if (!model.isUndefined() && !model.isNull()) {
            return std::nullopt;
        }
        return raw;
    }
};

// Gives nothing for a missing item, malformed JSON or a root that is not an array, so callers
// handle these cases alike. An empty array is a valid result and stays distinct from nothing.
std::optional<QJsonArray> storedArray(const KeychainStore& store, QStringView account) {
    const std::optional<QByteArray> data = store.loadData(account);
    if (!data) {
        return std::nullopt;
    }
    // A parse failure yields a null document, which the isArray check below turns away.
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray()) {
        return std::nullopt;
    }
    return document.array();
}

// Every entry or nothing: one entry that does not decode makes the whole list unreadable.
template <typename Entry, typename Decode>
std::optional<QList<Entry>> decodedList(const QJsonArray& array, Decode decode) {
    QList<Entry> entries;
    entries.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<Entry> entry = decode(value);
        if (!entry) {
            return std::nullopt;
        }
        entries.append(std::move(*entry));
    }
    return entries;
}

// Replaces the whole stored list and returns whether the keychain accepted it; the summary
// migration relies on that result before deleting anything.
template <typename Config>
bool writeList(const KeychainStore& keychain, const QList<Config>& configs, QStringView account) {
    QJsonArray array;
    for (const Config& config : configs) {
        array.append(config.toJson());
    }
    return keychain.saveData(QJsonDocument(array).toJson(QJsonDocument::Compact), account);
}

} // namespace

QList<TranscriptionProviderConfig>
StoredProviderConfigs::loadTranscriptionProviderConfigs(const KeychainStore& store) {
    const std::optional<QJsonArray> array = storedArray(store, KeychainStore::kTranscriptionProvidersKey);
    if (!array) {
        return {};
    }
    // fromJson takes an object, so a value of another type counts as undecodable here and sends
    // the whole list to the older form.
    const auto current = decodedList<TranscriptionProviderConfig>(*array, [](const QJsonValue& value) {
        return value.isObject() ? TranscriptionProviderConfig::fromJson(value.toObject()) : std::nullopt;
    });
    if (current) {
        // Filtering and normalizing happen on a copy, so the comparison below can tell whether
        // anything changed.
        QList<TranscriptionProviderConfig> kept;
        for (const TranscriptionProviderConfig& config : *current) {
            if (config.type == TranscriptionProviderType::Soniox) {
                kept.append(config.normalizedForCurrentSonioxModels());
            }
        }
        // Saves only on a difference, so loading a list already in order leaves the keychain
        // untouched. Two entries of which one is not Soniox give a kept list of one, which differs
        // and is written back.
        if (kept != *current) {
            writeList(store, kept, KeychainStore::kTranscriptionProvidersKey);
        }
        return kept;
    }
    // Reached only when some entry failed the current form. The raw form takes any type text, so
    // an entry of another provider no longer blocks the Soniox entries beside it.
    const auto raw = decodedList<RawProviderConfig>(*array, &RawProviderConfig::fromJson);
    if (!raw) {
        return {};
    }
    QList<TranscriptionProviderConfig> kept;
    for (const RawProviderConfig& entry : *raw) {
        if (entry.type == rawValue(TranscriptionProviderType::Soniox)) {
            const TranscriptionProviderConfig config{entry.id,          TranscriptionProviderType::Soniox,
                                                     entry.displayName, entry.apiKey,
                                                     entry.model,       std::nullopt};
            kept.append(config.normalizedForCurrentSonioxModels());
        }
    }
    // Written without a comparison, since the stored list has just failed to decode in its current
    // form. The list is saved even when no entry was kept.
    writeList(store, kept, KeychainStore::kTranscriptionProvidersKey);
    return kept;
}

QList<SummaryProviderConfig> StoredProviderConfigs::loadSummaryProviderConfigs(const KeychainStore& store) {
    if (const std::optional<QJsonArray> array = storedArray(store, KeychainStore::kSummaryProvidersKey)) {
        const auto configs = decodedList<SummaryProviderConfig>(
            *array, [](const QJsonValue& value) -> std::optional<SummaryProviderConfig> {
                // Decoding reports failure by throwing here, while decodedList expects an empty
                // optional. Other exception types pass through to the caller.
                try {
                    return SummaryProviderConfig::fromJson(value);
                } catch (const APIDecodingError&) {
                    return std::nullopt;
                }
            });
        // A list that decodes is final even when empty, so removing every provider does not bring
        // the older token back.
        if (configs) {
            return *configs;
        }
    }
    const std::optional<QString> token = store.loadOpenAISummaryToken();
    if (!token || token->isEmpty()) {
        return {};
    }
    SummaryProviderConfig config;
    // The older token has no id of its own. Once the list is saved, later loads read this id from
    // it instead of making another.
    config.id = QUuid::createUuid();
    config.type = SummaryProviderType::openAI;
    config.displayName = QStringLiteral("OpenAI");
    config.apiKey = *token;
    const QList<SummaryProviderConfig> configs{config};
    // The key's only copy is in the retired items until the list holds it.
    if (writeList(store, configs, KeychainStore::kSummaryProvidersKey)) {
        store.deleteItem(KeychainStore::kOpenAISummaryAccount);
        store.deleteItem(KeychainStore::kLegacyLLMGatewayAccount);
    }
    return configs;
}

} // namespace corvel
