/*
 * Turns a provider configuration into JSON and back, and tidies its two model ids. Reading is
 * strict: a bad required value, or a model of the wrong type, rejects the whole object rather than
 * giving a half-filled configuration. Normalising works on a copy in a fixed order: trim, move ids
 * that sit in the wrong field, then replace retired ones. fromJson() doesn't normalise, so a
 * caller that needs current ids calls that step itself.
 */
#include "transcription/TranscriptionProviderConfig.h"

#include "foundation/Text.h"
#include "transcription/SonioxModelCatalog.h"

namespace corvel {

TranscriptionProviderConfig TranscriptionProviderConfig::managedCorvel() {
    // The id is a constant, so two calls give equal configurations and a stored active id still
    // matches after a restart.
    return {QUuid(QStringLiteral("434F5256-454C-4000-8000-000000000001")),
            TranscriptionProviderType::Corvel,
            QStringLiteral("Corvel"),
            QString(),
            std::nullopt,
            std::nullopt};
}

QJsonObject TranscriptionProviderConfig::toJson() const {
    QJsonObject object{{QStringLiteral("id"), text::uuidText(id)},
                       {QStringLiteral("type"), rawValue(type)},
                       {QStringLiteral("displayName"), displayName},
                       {QStringLiteral("apiKey"), apiKey}};
    // An unset model writes no key at all, which fromJson() reads back as unset, so the round trip
    // keeps equality.
    if (model)
        object.insert(QStringLiteral("model"), *model);
    if (realtimeModel)
        object.insert(QStringLiteral("realtimeModel"), *realtimeModel);
    return object;
}

std::optional<TranscriptionProviderConfig> TranscriptionProviderConfig::fromJson(const QJsonObject& object) {
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue type = object.value(QStringLiteral("type"));
    const QJsonValue displayName = object.value(QStringLiteral("displayName"));
    const QJsonValue apiKey = object.value(QStringLiteral("apiKey"));
    // A missing key yields an undefined value, which is not a string, so this one test covers
    // absence and wrong type. An empty string passes.
    if (!id.isString() || !type.isString() || !displayName.isString() || !apiKey.isString())
        return std::nullopt;
    const std::optional<QUuid> uuid = text::parseUUID(id.toString());
    const std::optional<TranscriptionProviderType> providerType = transcriptionProviderType(type.toString());
    if (!uuid || !providerType)
        return std::nullopt;
    TranscriptionProviderConfig config{*uuid, *providerType, displayName.toString(), apiKey.toString(), {},
                                       {}};
    for (const auto& [key, field] : {std::pair{QStringLiteral("model"), &config.model},
                                     std::pair{QStringLiteral("realtimeModel"), &config.realtimeModel}}) {
        const QJsonValue value = object.value(key);
        // Text is taken as it is, even when empty; a missing key or null leaves the field unset. A
        // number, for example, fails the whole configuration.
        if (value.isString())
            *field = value.toString();
        else if (!value.isUndefined() && !value.isNull())
            return std::nullopt;
    }
    return config;
}

TranscriptionProviderConfig TranscriptionProviderConfig::normalizedForCurrentSonioxModels() const {
    TranscriptionProviderConfig copy = *this;
    copy.model = text::trimmedNonEmpty(model);
    copy.realtimeModel = text::trimmedNonEmpty(realtimeModel);
    const auto startsWith = [](const QString& value, QLatin1StringView prefix) {
        return value.toLower().startsWith(prefix);
    };
    // A realtime id in the async field moves over unless the realtime field is already filled.
    // Model "stt-rt-x" with no realtime model ends as realtimeModel "stt-rt-x" and no model.
    if (copy.model && !startsWith(*copy.model, QLatin1StringView("stt-async")) &&
        startsWith(*copy.model, QLatin1StringView("stt-rt"))) {
        if (!copy.realtimeModel)
            copy.realtimeModel = copy.model;
        copy.model.reset();
    }
    if (copy.realtimeModel && startsWith(*copy.realtimeModel, QLatin1StringView("stt-async"))) {
        if (!copy.model)
            copy.model = copy.realtimeModel;
        copy.realtimeModel.reset();
    }
    // Runs after the moves, so an id is looked up in the retired list of the field it ends in.
    if (copy.model && SonioxModelCatalog::retiredAsyncModels().contains(copy.model->toLower()))
        copy.model = SonioxModelCatalog::currentAsyncModel();
    if (copy.realtimeModel &&
        SonioxModelCatalog::retiredRealtimeModels().contains(copy.realtimeModel->toLower()))
        copy.realtimeModel = SonioxModelCatalog::currentRealtimeModel();
    return copy;
}

} // namespace corvel
