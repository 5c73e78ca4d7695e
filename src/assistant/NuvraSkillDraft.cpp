/*
 * Reads a skill draft from JSON, writes it back, and fills in blank texts. Reading goes through
 * one function whether the caller has a raw value or an opened object, and enumerations pass
 * through a shared helper that separates a missing member from a wrong one. Normalising is a
 * separate step: neither reading nor writing trims or replaces any text.
 */
#include "assistant/NuvraSkillDraft.h"

#include "api/APIJsonReader.h"
#include "foundation/LocalizationSupport.h"

namespace corvel {

namespace {

// An absent or null member takes `fallback`; a text that is no raw value fails the record.
template <typename Enum, typename Parse>
Enum enumMember(const APIJsonReader& reader, const char* key, Enum fallback, Parse parse) {
    const QString name = QString::fromLatin1(key);
    if (!reader.hasValue(name)) {
        return fallback;
    }
    // Both the reading and the failure below are given the member's path, so an error can point at
    // the member.
    const QString raw = APIJsonReader::readString(reader.raw(name), reader.pathOf(name));
    if (const std::optional<Enum> value = parse(raw)) {
        return *value;
    }
    // This call has to throw, as no value is returned after it.
    APIJsonReader::fail(
        reader.pathOf(name),
        QStringLiteral("Cannot initialize %1 from invalid value %2").arg(QString::fromLatin1(key), raw));
}

// The trimmed value, or the fallback as given when nothing remains.
QString nonEmpty(const QString& value, const QString& fallback) {
    QString trimmed = value.trimmed();
    // Only the ends are trimmed: "  Ask  now " keeps its inner spaces, while a text of spaces
    // alone gives the fallback.
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

NuvraSkillDraft NuvraSkillDraft::read(const APIJsonReader& reader) {
    // Members are read one after another, so with several bad ones the first in this order decides
    // the error.
    NuvraSkillDraft draft;
    draft.sourceTemplateID = reader.optionalString(QStringLiteral("sourceTemplateID"));
    draft.title = reader.string(QStringLiteral("title"));
    draft.shortTitle = reader.string(QStringLiteral("shortTitle"));
    draft.subtitle = reader.string(QStringLiteral("subtitle"));
    draft.systemImage = reader.string(QStringLiteral("systemImage"));
    draft.prompt = reader.string(QStringLiteral("prompt"));
    // The fallbacks here and below repeat the member defaults in the header; change both together,
    // or a draft read without the member will differ from a newly made one.
    draft.color = enumMember(reader, "color", AssistantSkillColor::Accent, assistantSkillColor);
    draft.latencyPolicy =
        enumMember(reader, "latencyPolicy", NuvraLatencyPolicy::Contextual, nuvraLatencyPolicy);
    draft.availability =
        enumMember(reader, "availability", NuvraSkillAvailability::Both, nuvraSkillAvailability);
    draft.contextScope =
        enumMember(reader, "contextScope", NuvraContextScope::WholeMeeting, nuvraContextScope);
    draft.evidencePolicy =
        enumMember(reader, "evidencePolicy", NuvraEvidencePolicy::Plain, nuvraEvidencePolicy);
    return draft;
}

NuvraSkillDraft NuvraSkillDraft::fromJson(const QJsonValue& json, const QString& path) {
    return read(APIJsonReader::object(json, path));
}

QJsonObject NuvraSkillDraft::toJson() const {
    // Enumerations are written as the raw texts that `read` parses, so renaming one in its table
    // makes drafts already stored with the old text fail to read.
    QJsonObject json{{QStringLiteral("title"), title},
                     {QStringLiteral("shortTitle"), shortTitle},
                     {QStringLiteral("subtitle"), subtitle},
                     {QStringLiteral("systemImage"), systemImage},
                     {QStringLiteral("prompt"), prompt},
                     {QStringLiteral("color"), rawValue(color)},
                     {QStringLiteral("latencyPolicy"), rawValue(latencyPolicy)},
                     {QStringLiteral("availability"), rawValue(availability)},
                     {QStringLiteral("contextScope"), rawValue(contextScope)},
                     {QStringLiteral("evidencePolicy"), rawValue(evidencePolicy)}};
    if (sourceTemplateID) {
        json.insert(QStringLiteral("sourceTemplateID"), *sourceTemplateID);
    }
    return json;
}

NuvraSkillDraft NuvraSkillDraft::normalized(const UserDefaults& defaults) const {
    const QString defaultTitle =
        LocalizationSupport::localizedString(QStringLiteral("nuvra_skill_default_title"), defaults);
    const QString defaultSubtitle =
        LocalizationSupport::localizedString(QStringLiteral("nuvra_skill_default_subtitle"), defaults);
    // Starting from a copy carries over the source template and the enumerations; only the texts
    // are replaced below.
    NuvraSkillDraft result = *this;
    result.title = nonEmpty(title, defaultTitle);
    // Taken from the result, not the original, so it gets the trimmed or default title; the
    // draft's own short title is discarded.
    result.shortTitle = result.title;
    result.subtitle = nonEmpty(subtitle, defaultSubtitle);
    result.systemImage = nonEmpty(systemImage, QStringLiteral("text.bubble"));
    // Needs the title settled first: a draft with blank title and prompt ends up with the default
    // title in both.
    result.prompt = nonEmpty(prompt, result.title);
    return result;
}

} // namespace corvel
