#pragma once

#include "assistant/AssistantSkillColor.h"
#include "assistant/NuvraContextScope.h"
#include "assistant/NuvraEvidencePolicy.h"
#include "assistant/NuvraLatencyPolicy.h"
#include "assistant/NuvraSkillAvailability.h"
#include "assistant/NuvraSkillDraft.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// A skill as the skill store keeps it and the workspace synchronises it: a titled prompt with its
// presentation and policies. The JSON key of each member is its name.
struct StoredNuvraSkill {
    QUuid id;
    std::optional<QString> sourceTemplateID;
    QString title;
    QString shortTitle;
    QString subtitle;
    QString systemImage;
    QString prompt;
    AssistantSkillColor color = AssistantSkillColor::Accent;
    NuvraLatencyPolicy latencyPolicy = NuvraLatencyPolicy::Contextual;
    NuvraSkillAvailability availability = NuvraSkillAvailability::Both;
    NuvraContextScope contextScope = NuvraContextScope::WholeMeeting;
    NuvraEvidencePolicy evidencePolicy = NuvraEvidencePolicy::Plain;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Required: id, title, shortTitle, subtitle, systemImage, prompt, createdAt, updatedAt. An absent
    // or null enumeration takes its default; an unknown value fails. Throws `APIDecodingError`.
    static StoredNuvraSkill fromJson(const QJsonValue& json, const QString& path = {});
    // Every member but an absent `sourceTemplateID`; dates as ISO-8601 UTC in whole seconds, the
    // identifier in upper case (read back in either case).
    QJsonObject toJson() const;
    // A new skill from a (normalised) draft: every draft member copied, both dates `now`.
    static StoredNuvraSkill made(const NuvraSkillDraft& draft, const QUuid& id, const QDateTime& now);
    // The editable members.
    NuvraSkillDraft draft() const;
    // The identifier as the workspace journals it: upper-case hyphenated hexadecimal.
    QString workspaceID() const;

    friend bool operator==(const StoredNuvraSkill&, const StoredNuvraSkill&) = default;
};

} // namespace corvel
