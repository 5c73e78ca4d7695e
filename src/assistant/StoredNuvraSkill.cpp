#include "assistant/StoredNuvraSkill.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"

namespace corvel {

namespace {

// An absent or null member takes `fallback`; a text that is no raw value fails the record.
template <typename Enum, typename Parse>
Enum enumMember(const APIJsonReader& reader, const char* key, Enum fallback, Parse parse) {
    const QString name = QString::fromLatin1(key);
    if (!reader.hasValue(name))
        return fallback;
    const QString raw = APIJsonReader::readString(reader.raw(name), reader.pathOf(name));
    if (const std::optional<Enum> value = parse(raw))
        return *value;
    APIJsonReader::fail(reader.pathOf(name), QStringLiteral("Cannot initialize %1 from invalid value %2")
                                                 .arg(QString::fromLatin1(key), raw));
}

} // namespace

StoredNuvraSkill StoredNuvraSkill::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    StoredNuvraSkill skill;
    const QString idText = reader.string(QStringLiteral("id"));
    skill.id = QUuid::fromString(idText);
    if (skill.id.isNull() || idText.size() != 36)
        APIJsonReader::fail(reader.pathOf(QStringLiteral("id")),
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    skill.sourceTemplateID = reader.optionalString(QStringLiteral("sourceTemplateID"));
    skill.title = reader.string(QStringLiteral("title"));
    skill.shortTitle = reader.string(QStringLiteral("shortTitle"));
    skill.subtitle = reader.string(QStringLiteral("subtitle"));
    skill.systemImage = reader.string(QStringLiteral("systemImage"));
    skill.prompt = reader.string(QStringLiteral("prompt"));
    skill.color = enumMember(reader, "color", AssistantSkillColor::Accent, assistantSkillColor);
    skill.latencyPolicy =
        enumMember(reader, "latencyPolicy", NuvraLatencyPolicy::Contextual, nuvraLatencyPolicy);
    skill.availability =
        enumMember(reader, "availability", NuvraSkillAvailability::Both, nuvraSkillAvailability);
    skill.contextScope =
        enumMember(reader, "contextScope", NuvraContextScope::WholeMeeting, nuvraContextScope);
    skill.evidencePolicy =
        enumMember(reader, "evidencePolicy", NuvraEvidencePolicy::Plain, nuvraEvidencePolicy);
    skill.createdAt = reader.date(QStringLiteral("createdAt"));
    skill.updatedAt = reader.date(QStringLiteral("updatedAt"));
    return skill;
}

QJsonObject StoredNuvraSkill::toJson() const {
    QJsonObject json{{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("shortTitle"), shortTitle},
                     {QStringLiteral("subtitle"), subtitle},
                     {QStringLiteral("systemImage"), systemImage},
                     {QStringLiteral("prompt"), prompt},
                     {QStringLiteral("color"), rawValue(color)},
                     {QStringLiteral("latencyPolicy"), rawValue(latencyPolicy)},
                     {QStringLiteral("availability"), rawValue(availability)},
                     {QStringLiteral("contextScope"), rawValue(contextScope)},
                     {QStringLiteral("evidencePolicy"), rawValue(evidencePolicy)},
                     {QStringLiteral("createdAt"), APIDateCoding::encodePrecise(createdAt)},
                     {QStringLiteral("updatedAt"), APIDateCoding::encodePrecise(updatedAt)}};
    if (sourceTemplateID)
        json.insert(QStringLiteral("sourceTemplateID"), *sourceTemplateID);
    return json;
}

QString StoredNuvraSkill::workspaceID() const {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace corvel
