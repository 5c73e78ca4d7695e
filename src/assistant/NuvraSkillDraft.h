#pragma once

#include "assistant/AssistantSkillColor.h"
#include "assistant/NuvraContextScope.h"
#include "assistant/NuvraEvidencePolicy.h"
#include "assistant/NuvraLatencyPolicy.h"
#include "assistant/NuvraSkillAvailability.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

class APIJsonReader;
class UserDefaults;

// The editable fields of a skill, without identity or times: what a template carries and what a
// skill is made from. A plain value; any thread. The JSON key of each member is its name.
struct NuvraSkillDraft {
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

    // Required: title, shortTitle, subtitle, systemImage, prompt. An absent or null enumeration takes
    // its default; an unknown value or a text of another JSON type fails. Throws `APIDecodingError`.
    static NuvraSkillDraft fromJson(const QJsonValue& json, const QString& path = {});
    // The same members read from an object already opened (shared with the stored skill).
    static NuvraSkillDraft read(const APIJsonReader& reader);
    // Every member but an absent `sourceTemplateID`.
    QJsonObject toJson() const;

    // Trimmed texts with fallbacks for blank ones: the localised default title and subtitle (in the
    // app language current in `defaults`, read once per call), "text.bubble" for the image and the
    // title for the prompt. The short title becomes the title; the rest is copied unchanged.
    NuvraSkillDraft normalized(const UserDefaults& defaults) const;

    friend bool operator==(const NuvraSkillDraft&, const NuvraSkillDraft&) = default;
};

} // namespace corvel
