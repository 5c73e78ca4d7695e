/*
 * Converts a stored skill to and from one flat JSON object, leaving the draft's members to the
 * draft's own code and adding the identity and times here.
 */
#include "assistant/StoredNuvraSkill.h"

#include "api/APIJsonReader.h"
#include "foundation/Text.h"

namespace corvel {

StoredNuvraSkill StoredNuvraSkill::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    const QString idText = reader.string(QStringLiteral("id"));
    const std::optional<QUuid> id = text::parseUUID(idText);
    if (!id) {
        // The dereference of `id` below relies on this call not returning.
        APIJsonReader::fail(reader.pathOf(QStringLiteral("id")),
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    }
    // Both dates are null here; the stored times replace them below.
    StoredNuvraSkill skill = made(NuvraSkillDraft::read(reader), *id, {});
    skill.createdAt = reader.date(QStringLiteral("createdAt"));
    skill.updatedAt = reader.date(QStringLiteral("updatedAt"));
    return skill;
}

QJsonObject StoredNuvraSkill::toJson() const {
    // Qualified, since a plain `toJson()` would call this function without end.
    QJsonObject json = NuvraSkillDraft::toJson();
    json.insert(QStringLiteral("id"), workspaceID());
    json.insert(QStringLiteral("createdAt"), text::formatISO8601(createdAt));
    json.insert(QStringLiteral("updatedAt"), text::formatISO8601(updatedAt));
    return json;
}

StoredNuvraSkill StoredNuvraSkill::made(const NuvraSkillDraft& draft, const QUuid& id, const QDateTime& now) {
    // Aggregate order: the draft base, then id, createdAt and updatedAt as declared.
    return StoredNuvraSkill{draft, id, now, now};
}

QString StoredNuvraSkill::workspaceID() const {
    return text::uuidText(id);
}

} // namespace corvel
