/*
 * Builds the gallery of ready-made skills from a fixed table and narrows it to those that fit a
 * meeting phase. Each call turns the rows into fresh drafts, with titles and subtitles looked up
 * through the given defaults, so nothing is cached between calls. The phase filter runs on that
 * full list and keeps the table's order.
 */
#include "prompts/NuvraSkillTemplate.h"

#include "foundation/LocalizationSupport.h"
#include "prompts/NuvraPromptTexts.h"

#include <array>

namespace corvel {

namespace {

// The pointers refer to string literals, which lets the table be constexpr; `catalog` converts
// them to QString.
struct CatalogRow {
    const char* id;
    const char* keyStem; // + "_title" and "_subtitle"
    const char* systemImage;
    AssistantSkillColor color;
    NuvraSkillAvailability availability;
    NuvraContextScope contextScope;
    NuvraEvidencePolicy evidencePolicy;
};

using Color = AssistantSkillColor;
using Availability = NuvraSkillAvailability;
using Scope = NuvraContextScope;
using Evidence = NuvraEvidencePolicy;

// Row order is the order of the results. An id also selects the prompt text and is stored in the
// draft as its source template, so changing one affects the prompt lookup and the match with
// skills already installed from it.
constexpr std::array<CatalogRow, 7> kCatalog{{
    {"help-me-respond", "nuvra_gallery_help_respond", "quote.bubble", Color::Purple,
     Availability::DuringMeeting, Scope::CurrentTopic, Evidence::Plain},
    {"clarify-this", "nuvra_gallery_clarify", "magnifyingglass", Color::Blue, Availability::DuringMeeting,
     Scope::CurrentTopic, Evidence::Plain},
    {"my-commitments", "nuvra_gallery_my_commitments", "hand.raised", Color::Orange,
     Availability::DuringMeeting, Scope::CurrentTopic, Evidence::Plain},
    {"risks-and-blockers", "nuvra_gallery_risks", "exclamationmark.triangle", Color::Orange,
     Availability::AfterMeeting, Scope::WholeMeeting, Evidence::Cited},
    {"my-follow-ups", "nuvra_gallery_my_follow_ups", "person.crop.circle.badge.checkmark", Color::Teal,
     Availability::AfterMeeting, Scope::WholeMeeting, Evidence::Cited},
    {"prd-draft", "nuvra_gallery_prd", "doc.text", Color::Purple, Availability::AfterMeeting,
     Scope::WholeMeeting, Evidence::Plain},
    {"executive-brief", "nuvra_gallery_executive_brief", "lightbulb", Color::Pink, Availability::AfterMeeting,
     Scope::WholeMeeting, Evidence::Plain},
}};

bool isOffered(NuvraSkillAvailability availability, NuvraMeetingPhase phase) {
    switch (availability) {
    case NuvraSkillAvailability::Both:
        return true;
    case NuvraSkillAvailability::DuringMeeting:
        return phase == NuvraMeetingPhase::DuringMeeting;
    case NuvraSkillAvailability::AfterMeeting:
        return phase == NuvraMeetingPhase::AfterMeeting;
    }
    // Reached only by a value outside the enumerators; such a template is not offered.
    return false;
}

} // namespace

QList<NuvraSkillTemplate> NuvraSkillTemplate::catalog(const UserDefaults& defaults) {
    QList<NuvraSkillTemplate> templates;
    for (const CatalogRow& row : kCatalog) {
        const QString id = QString::fromLatin1(row.id);
        const QString stem = QString::fromLatin1(row.keyStem);
        NuvraSkillDraft draft;
        draft.sourceTemplateID = id;
        // The stem "nuvra_gallery_prd" yields the keys "nuvra_gallery_prd_title" and
        // "nuvra_gallery_prd_subtitle", so both must exist for every row.
        draft.title = LocalizationSupport::localizedString(stem + QStringLiteral("_title"), defaults);
        draft.shortTitle = draft.title;
        draft.subtitle = LocalizationSupport::localizedString(stem + QStringLiteral("_subtitle"), defaults);
        draft.systemImage = QString::fromLatin1(row.systemImage);
        draft.prompt = NuvraPromptTexts::text(id);
        draft.color = row.color;
        draft.latencyPolicy = NuvraLatencyPolicy::Contextual;
        draft.availability = row.availability;
        draft.contextScope = row.contextScope;
        draft.evidencePolicy = row.evidencePolicy;
        templates.append({id, draft});
    }
    return templates;
}

QList<NuvraSkillTemplate> NuvraSkillTemplate::recommended(NuvraMeetingPhase phase,
                                                          const UserDefaults& defaults) {
    QList<NuvraSkillTemplate> offered;
    // The loop keeps the temporary list alive until it ends, so entries can be moved out of it.
    // With the present table, DuringMeeting keeps the first three rows and AfterMeeting the last
    // four.
    for (NuvraSkillTemplate& entry : catalog(defaults)) {
        if (isOffered(entry.draft.availability, phase)) {
            offered.append(std::move(entry));
        }
    }
    return offered;
}

} // namespace corvel
