/*
 * Builds the quick actions from a constant table and keeps one finished copy of each. make() finds
 * the row, looks up its three localized labels and takes the instruction text from
 * NuvraPromptTexts under the same id. The accessors wrap make() in function-local statics, and the
 * lists are put together from the accessors, so the language is settled by whichever call touches
 * an action first.
 */
#include "prompts/NuvraQuickActions.h"

#include "foundation/LocalizationSupport.h"
#include "prompts/NuvraPromptTexts.h"

#include <array>

namespace corvel::NuvraQuickActions {

namespace {

struct ActionRow {
    // Serves twice: make() matches it against the wanted id, and NuvraPromptTexts looks up the
    // instruction text by it.
    const char* id;
    const char* keyStem; // + "_title", "_short_title" and "_subtitle"
    const char* systemImage;
    AssistantSkillColor color;
    NuvraLatencyPolicy latency;
    NuvraSkillAvailability availability;
    NuvraContextScope contextScope;
    NuvraEvidencePolicy evidencePolicy;
};

using Color = AssistantSkillColor;
using Latency = NuvraLatencyPolicy;
using Availability = NuvraSkillAvailability;
using Scope = NuvraContextScope;
using Evidence = NuvraEvidencePolicy;

constexpr std::array<ActionRow, 5> kActions{{
    {"live-catch-up", "nuvra_live_catch_up", "clock.arrow.circlepath", Color::Teal, Latency::Contextual,
     Availability::DuringMeeting, Scope::CurrentTopic, Evidence::Plain},
    {"live-ask-next", "nuvra_live_ask_next", "questionmark.bubble", Color::Purple, Latency::Contextual,
     Availability::DuringMeeting, Scope::CurrentTopic, Evidence::Plain},
    {"post-action-items", "nuvra_post_action_items", "checklist", Color::Green, Latency::Standard,
     Availability::AfterMeeting, Scope::WholeMeeting, Evidence::Cited},
    {"post-decisions-open-questions", "nuvra_post_decisions_questions", "checkmark.bubble", Color::Orange,
     Latency::Standard, Availability::AfterMeeting, Scope::WholeMeeting, Evidence::Cited},
    {"post-follow-up", "nuvra_post_follow_up", "questionmark.bubble", Color::Purple, Latency::Standard,
     Availability::AfterMeeting, Scope::WholeMeeting, Evidence::Cited},
}};

} // namespace

ReusablePrompt make(const QString& id, AppLanguage language) {
    for (const ActionRow& row : kActions) {
        if (id != QLatin1String(row.id)) {
            continue;
        }
        const QString stem = QString::fromLatin1(row.keyStem);
        // Joins stem and suffix into the key: "nuvra_live_catch_up" and "_title" give
        // "nuvra_live_catch_up_title". A new row therefore needs three localized strings.
        const auto text = [&](const char* suffix) {
            return LocalizationSupport::localizedString(stem + QLatin1String(suffix), language);
        };
        ReusablePrompt prompt;
        prompt.id = id;
        prompt.title = text("_title");
        prompt.shortTitle = text("_short_title");
        prompt.subtitle = text("_subtitle");
        prompt.systemImage = QString::fromLatin1(row.systemImage);
        prompt.prompt = NuvraPromptTexts::text(id);
        prompt.skillColor = row.color;
        prompt.latencyPolicy = row.latency;
        prompt.availability = row.availability;
        prompt.contextScope = row.contextScope;
        prompt.evidencePolicy = row.evidencePolicy;
        return prompt;
    }
    // An id without a row gives a default-constructed prompt, whose id is not the one asked for.
    return {};
}

const ReusablePrompt& catchUpAction(const UserDefaults& defaults) {
    // The language runs through make() once, during the static's initialization, which C++ guards
    // against concurrent first calls. Later calls do not look at their `defaults`, even if it is
    // another object.
    static const ReusablePrompt value = make(QStringLiteral("live-catch-up"), AppLanguage::current(defaults));
    return value;
}

const ReusablePrompt& askNextAction(const UserDefaults& defaults) {
    static const ReusablePrompt value = make(QStringLiteral("live-ask-next"), AppLanguage::current(defaults));
    return value;
}

const ReusablePrompt& actionItemsAction(const UserDefaults& defaults) {
    static const ReusablePrompt value =
        make(QStringLiteral("post-action-items"), AppLanguage::current(defaults));
    return value;
}

const ReusablePrompt& decisionsAndQuestionsAction(const UserDefaults& defaults) {
    static const ReusablePrompt value =
        make(QStringLiteral("post-decisions-open-questions"), AppLanguage::current(defaults));
    return value;
}

const ReusablePrompt& followUpAction(const UserDefaults& defaults) {
    static const ReusablePrompt value =
        make(QStringLiteral("post-follow-up"), AppLanguage::current(defaults));
    return value;
}

const QList<ReusablePrompt>& liveActions(const UserDefaults& defaults) {
    // Holds copies of the two values, made on the first call, which also creates the single
    // actions if they do not exist yet.
    static const QList<ReusablePrompt> actions{catchUpAction(defaults), askNextAction(defaults)};
    return actions;
}

const QList<ReusablePrompt>& postMeetingActions(const UserDefaults& defaults) {
    static const QList<ReusablePrompt> actions{
        actionItemsAction(defaults), decisionsAndQuestionsAction(defaults), followUpAction(defaults)};
    return actions;
}

QList<ReusablePrompt> primaryActions(NuvraMeetingPhase phase, const UserDefaults& defaults) {
    if (phase == NuvraMeetingPhase::DuringMeeting) {
        // Takes the built-in by position, so the list of built-ins needs at least two entries, and
        // reordering it changes this chip.
        return {catchUpAction(defaults), askNextAction(defaults), ReusablePrompt::builtIns(defaults).at(1)};
    }
    // Reached for any phase other than DuringMeeting. The follow-up action is left to
    // postMeetingActions().
    return {actionItemsAction(defaults), decisionsAndQuestionsAction(defaults)};
}

} // namespace corvel::NuvraQuickActions
