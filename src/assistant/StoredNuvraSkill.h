#pragma once

#include "assistant/NuvraSkillDraft.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>

namespace corvel {

// A skill as the skill store keeps it and the workspace synchronises it: a titled prompt with its
// presentation and policies. Its editable members are the draft's, which it shares; to these it
// adds its identity and times. The JSON key of each member is its name.
struct StoredNuvraSkill : NuvraSkillDraft {
    QUuid id;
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
    NuvraSkillDraft draft() const { return *this; }
    // The identifier as the workspace journals it: upper-case hyphenated hexadecimal.
    QString workspaceID() const;

    friend bool operator==(const StoredNuvraSkill&, const StoredNuvraSkill&) = default;
    // A skill is never equal to a draft; compare `draft()` for the editable members alone.
    friend bool operator==(const StoredNuvraSkill&, const NuvraSkillDraft&) = delete;
};

} // namespace corvel
