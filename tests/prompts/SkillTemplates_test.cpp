/*
 * Checks the built-in assistant prompts at three levels: the raw instruction texts, the catalog of
 * skill templates built on them, and the quick actions offered during and after a meeting. The
 * expected texts are compared with NuvraPromptTexts, and the catalog drafts are then compared with
 * NuvraPromptTexts in turn, so a changed wording shows up in the first test. Catalog entries
 * follow the language in UserDefaults on each call, whereas a quick action keeps the language of
 * its first use in the process. Because of that lasting state, the language check for quick
 * actions runs in a child process started from this same binary.
 */
#include "assistant/NuvraMeetingPhase.h"
#include "foundation/UserDefaults.h"
#include "notes/ReusablePrompt.h"
#include "prompts/NuvraPromptTexts.h"
#include "prompts/NuvraQuickActions.h"
#include "prompts/NuvraSkillTemplate.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

// The texts exactly as the assistant receives them, one literal each.
const std::pair<const char*, const char*> kExpectedTexts[] = {
    {"help-me-respond",
     "Help me respond to the latest meaningful statement in the conversation.\n\nOutput "
     "exactly:\nRecommended: <one natural, ready-to-say response>\nAlternative: <one shorter or more "
     "cautious response>\n\nRules:\n- Ground both responses in the current topic and the latest speaker's "
     "intent.\n- Preserve uncertainty; do not agree to commitments the user did not make.\n- Keep each "
     "response under 30 words.\n- Do not add analysis, coaching, or generic advice."},
    {"clarify-this",
     "Find the most important ambiguity in the current topic and turn it into one useful "
     "clarification.\n\nOutput exactly:\nUnclear: <the ambiguous claim or missing detail>\nAsk: <one "
     "ready-to-say clarifying question>\n\nRules:\n- Prefer ambiguity that could change a decision, scope, "
     "ownership, timing, or interpretation.\n- Do not manufacture uncertainty when the transcript is already "
     "clear.\n- If nothing important is unclear, say `Unclear: Nothing material yet.` and omit Ask."},
    {"my-commitments",
     "Track what I have personally agreed to so far in this meeting.\n\nOutput exactly:\nCommitted: <one "
     "line per thing I agreed to do, or `Nothing yet.`>\nWatch: <one line for anything being steered toward "
     "me that I have not accepted, or omit>\n\nRules:\n- Include only commitments made by me, not by other "
     "participants.\n- Identify me from first-person statements in the transcript; when speaker\n  identity "
     "is unavailable, say `Speaker identity unavailable.` and stop.\n- Treat an accepted request as a "
     "commitment; treat a suggestion nobody answered\n  as a Watch item.\n- Do not invent deadlines. Copy "
     "timing only when it was stated.\n- Keep each line under 20 words."},
    {"risks-and-blockers",
     "Extract risks, blockers, dependencies, and unresolved concerns from the meeting.\n\nStructure each "
     "item as:\n- **Risk or blocker** — evidence from the discussion — owner or next check when "
     "stated.\n\nRules:\n- Separate explicit concerns from reasonable implications, labeling implications as "
     "`Potential`.\n- Do not invent severity, probability, owners, or mitigation.\n- If none are supported, "
     "say `No material risks or blockers were raised.`"},
    {"my-follow-ups",
     "List only the work I personally owe after this meeting.\n\nStructure:\n# Mine\n- Action — due date or "
     "timing — what it unblocks, when stated.\n\n# Waiting On Someone Else\n- Who — what I need from them — "
     "when they said it would come.\n\nRules:\n- Identify me from first-person commitments in the "
     "transcript. When speaker\n  identity is unavailable, say `Speaker identity unavailable.` and stop "
     "rather\n  than guessing which commitments are mine.\n- Exclude work owned by other people unless I am "
     "blocked on it, in which case it\n  belongs under Waiting On Someone Else.\n- Use `No date stated` "
     "rather than inventing timing.\n- If I committed to nothing, say `You did not commit to anything in "
     "this meeting.`"},
    {"prd-draft",
     "Turn this product discussion into a concise PRD draft.\n\nStructure:\n# Problem\n# Desired Outcome\n# "
     "Users and Use Cases\n# Requirements\n# Non-Goals\n# Open Questions\n# Success Signals\n\nRules:\n- "
     "Ground every requirement in the transcript.\n- Mark missing information as `TBD`; do not fill gaps "
     "with assumptions.\n- Keep proposals separate from confirmed requirements."},
    {"executive-brief",
     "Create a short executive brief for a stakeholder who did not attend.\n\nStructure:\n# Outcome\n# Why "
     "It Matters\n# Decisions\n# Risks\n# Next Steps\n\nRules:\n- Lead with the meeting's outcome, not its "
     "chronology.\n- Use concise bullets and keep the entire brief under 250 words.\n- Do not invent "
     "business impact, consensus, or next steps."},
    {"live-catch-up",
     "Catch me up on the current conversation topic at the end of the transcript snapshot.\n\nAnswer this "
     "question: What are they talking about right now, and what do I need to know to participate in this "
     "topic?\n\nOutput:\n- Start with `Current topic:` and name the latest coherent topic in one short "
     "line.\n- Give at most six short bullets covering only the essential context from this topic.\n- "
     "Include decisions, disagreements, commitments, or open questions only when they belong to this "
     "topic.\n- End with `Where things stand:` and one short status line.\n\nRules:\n- Prioritize the newest "
     "transcript turns.\n- Infer the current topic from the recent conversational thread, not the meeting "
     "title or the most frequent topic in the whole transcript.\n- Use older transcript material only when "
     "it is directly needed to understand the current topic.\n- Ignore unrelated earlier topics; do not "
     "recap the whole meeting.\n- Do not imply knowledge of anything said after this transcript snapshot.\n- "
     "If the topic boundary is unclear, say so and use the most recent coherent thread.\n- If there is not "
     "enough recent context, say so directly."},
    {"live-ask-next",
     "Recommend the single most valuable question I can ask next in the current conversation.\n\nOutput "
     "exactly:\nAsk: <one ready-to-say question, maximum 24 words>\n\nRules:\n- Base the question on the "
     "latest coherent topic and the other participants' most recent statements.\n- Prefer clarification, "
     "evidence, ownership, tradeoffs, or an unresolved decision.\n- Do not repeat a question that was "
     "already answered in the transcript.\n- Do not add an explanation, alternatives, headings, or generic "
     "facilitation advice.\n- If the recent transcript is too thin, say `Ask: I need a little more context "
     "before suggesting a useful question.`"},
    {"post-action-items",
     "Extract the concrete work that should happen after this meeting.\n\nStructure:\n# Action Items\n- "
     "**Owner** — action — due date or timing\n\nRules:\n- Include explicit tasks, commitments, and "
     "follow-ups only.\n- Preserve the responsible person's name and deadline when stated.\n- Use "
     "`Unassigned` or `No date stated` instead of inventing missing details.\n- Keep each item independently "
     "actionable and remove duplicates.\n- If there are no genuine action items, say `No action items were "
     "explicitly agreed.`"},
    {"post-decisions-open-questions",
     "Separate what this meeting resolved from what remains unresolved.\n\nStructure:\n# Decisions\n- "
     "Confirmed decision and who confirmed it when clear.\n\n# Open Questions\n- Unresolved question and the "
     "next owner when stated.\n\nRules:\n- Treat something as a decision only when the transcript clearly "
     "confirms it.\n- Keep proposals, options, and tentative preferences out of Decisions.\n- Do not invent "
     "owners, rationale, or conclusions.\n- Write `None explicitly confirmed.` under an empty section."},
    {"post-follow-up",
     "Propose the questions worth asking after this meeting.\n\nStructure:\n# Follow-Up Questions\n- "
     "Question — who is best placed to answer it, when the transcript makes that clear.\n\nRules:\n- Base "
     "every question on something actually left unresolved in the transcript.\n- Prefer questions whose "
     "answers would change a decision or unblock work.\n- Do not restate settled decisions as questions.\n- "
     "Do not invent an owner; leave the question unattributed instead.\n- If nothing meaningful is "
     "unresolved, say `Nothing significant was left open.`"},
};

// Reduces a list to its ids in list order, so one comparison covers membership, order and count,
// and a failure prints short names instead of whole templates.
QStringList ids(const QList<NuvraSkillTemplate>& templates) {
    QStringList out;
    for (const NuvraSkillTemplate& entry : templates) {
        out.append(entry.id);
    }
    return out;
}

// The same reduction for quick actions, as an overload, so both kinds of list can be compared with
// a plain QStringList.
QStringList ids(const QList<ReusablePrompt>& prompts) {
    QStringList out;
    for (const ReusablePrompt& prompt : prompts) {
        out.append(prompt.id);
    }
    return out;
}

// Wording, line breaks and punctuation are all part of what is compared, so any edit to a prompt
// has to be made in the table above as well.
TEST(SkillTemplates, PromptTextsAreExactlyTheInstructions) {
    for (const auto& [id, expected] : kExpectedTexts) {
        // Both sides are compared as UTF-8 bytes, because several texts hold characters outside
        // ASCII, such as the long dash. The id is streamed into the message, since a mismatch
        // between two long texts does not say which prompt it belongs to.
        EXPECT_EQ(NuvraPromptTexts::text(QString::fromLatin1(id)).toUtf8(), QByteArray(expected)) << id;
    }
    // An id without a text gives an empty string and not an error, so a caller that mistypes an id
    // gets an empty prompt.
    EXPECT_TRUE(NuvraPromptTexts::text(QStringLiteral("unknown")).isEmpty());
}

// Covers the order of the catalog, the rules its drafts share, the split by meeting phase and the
// change of language. The later steps index into the catalog or cut it by position, so they rely
// on the order checked first.
TEST(SkillTemplates, CatalogInOrderWithDraftsNamingTheirTemplate) {
    UserDefaults defaults;
    // The language is set outright so that the first catalog is English whatever the default would
    // be; the Indonesian one further down is compared against it.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    const QList<NuvraSkillTemplate> catalog = NuvraSkillTemplate::catalog(defaults);
    // The order carries meaning: the first three entries are those recommended during a meeting
    // and the remaining four those recommended after it. A new template must be placed on the
    // right side of that boundary.
    EXPECT_EQ(ids(catalog),
              (QStringList{QStringLiteral("help-me-respond"), QStringLiteral("clarify-this"),
                           QStringLiteral("my-commitments"), QStringLiteral("risks-and-blockers"),
                           QStringLiteral("my-follow-ups"), QStringLiteral("prd-draft"),
                           QStringLiteral("executive-brief")}));
    for (const NuvraSkillTemplate& entry : catalog) {
        // Adds the template id to any failure inside this pass of the loop, as the checks below
        // read the same for all templates.
        SCOPED_TRACE(entry.id.toStdString());
        // The draft carries the id of the template it came from, which is what links the two once
        // the draft is handled by itself.
        EXPECT_EQ(entry.draft.sourceTemplateID, entry.id);
        EXPECT_EQ(entry.draft.shortTitle, entry.draft.title);
        // Title and subtitle are looked up by keys that begin with nuvra_, so a result with that
        // prefix is a key that found no text.
        EXPECT_FALSE(entry.draft.title.startsWith(QLatin1String("nuvra_"))) << "every key has a text";
        EXPECT_FALSE(entry.draft.subtitle.startsWith(QLatin1String("nuvra_")));
        EXPECT_EQ(entry.draft.latencyPolicy, NuvraLatencyPolicy::Contextual);
        // The draft must take its prompt from the shared texts under the same id; a second copy of
        // the wording could drift away from the one checked above.
        EXPECT_EQ(entry.draft.prompt, NuvraPromptTexts::text(entry.id));
        // Normalizing a built-in draft must change nothing. If it did, a template would differ
        // from its own normalized form before the user had edited anything.
        EXPECT_EQ(entry.draft.normalized(defaults), entry.draft);
    }
    // Index 3 is risks-and-blockers in the order checked above. It stands as a sample for the
    // fields that differ between templates, such as icon, color and evidence policy.
    const NuvraSkillDraft& risks = catalog[3].draft;
    EXPECT_EQ(risks.systemImage, QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(risks.color, AssistantSkillColor::Orange);
    EXPECT_EQ(risks.evidencePolicy, NuvraEvidencePolicy::Cited);
    EXPECT_EQ(risks.contextScope, NuvraContextScope::WholeMeeting);
    // A second call with the same settings gives an equal catalog, field by field as the type's
    // own comparison sees it, so nothing in an entry may vary from call to call.
    EXPECT_EQ(NuvraSkillTemplate::catalog(defaults), catalog);

    // During a meeting the first three are recommended: help-me-respond, clarify-this and
    // my-commitments.
    EXPECT_EQ(ids(NuvraSkillTemplate::recommended(NuvraMeetingPhase::DuringMeeting, defaults)),
              ids(catalog).mid(0, 3));
    // After a meeting the rest follow, from risks-and-blockers to executive-brief. Together the
    // two phases cover the catalog without overlap.
    EXPECT_EQ(ids(NuvraSkillTemplate::recommended(NuvraMeetingPhase::AfterMeeting, defaults)),
              ids(catalog).mid(3));

    // Only the setting changes here, on the same defaults object. The new catalog must follow it
    // at once, unlike the quick actions, while the English list made earlier stays available for
    // comparison.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    const QList<NuvraSkillTemplate> indonesian = NuvraSkillTemplate::catalog(defaults);
    EXPECT_EQ(indonesian[0].draft.title, QStringLiteral("Bantu Saya Menjawab"));
    // The subtitle is only required to differ from the English one, which shows that it was
    // translated too without pinning its wording here.
    EXPECT_NE(indonesian[0].draft.subtitle, catalog[0].draft.subtitle);
}

// Lists are compared by id, which does not depend on language. That matters because the shared
// actions may already have been created by another test in this process.
TEST(QuickActions, ListsAndPrimaryActionsPerPhase) {
    UserDefaults defaults;
    EXPECT_EQ(ids(NuvraQuickActions::liveActions(defaults)),
              (QStringList{QStringLiteral("live-catch-up"), QStringLiteral("live-ask-next")}));
    EXPECT_EQ(
        ids(NuvraQuickActions::postMeetingActions(defaults)),
        (QStringList{QStringLiteral("post-action-items"), QStringLiteral("post-decisions-open-questions"),
                     QStringLiteral("post-follow-up")}));
    // The primary actions during a meeting are the two live ones plus three-point-summary, which
    // is not part of liveActions.
    EXPECT_EQ(ids(NuvraQuickActions::primaryActions(NuvraMeetingPhase::DuringMeeting, defaults)),
              (QStringList{QStringLiteral("live-catch-up"), QStringLiteral("live-ask-next"),
                           QStringLiteral("three-point-summary")}));
    // After a meeting post-follow-up is left out of the primary actions, although
    // postMeetingActions lists it third.
    EXPECT_EQ(
        ids(NuvraQuickActions::primaryActions(NuvraMeetingPhase::AfterMeeting, defaults)),
        (QStringList{QStringLiteral("post-action-items"), QStringLiteral("post-decisions-open-questions")}));

    const ReusablePrompt& actions = NuvraQuickActions::actionItemsAction(defaults);
    EXPECT_EQ(actions.systemImage, QStringLiteral("checklist"));
    EXPECT_EQ(actions.skillColor, AssistantSkillColor::Green);
    EXPECT_EQ(actions.latencyPolicy, NuvraLatencyPolicy::Standard);
    EXPECT_EQ(actions.availability, NuvraSkillAvailability::AfterMeeting);
    EXPECT_EQ(actions.evidencePolicy, NuvraEvidencePolicy::Cited);
    // make() is told the language directly, so the titles below can be checked in English whatever
    // language the shared actions were first used in.
    const ReusablePrompt catchUp =
        NuvraQuickActions::make(QStringLiteral("live-catch-up"), AppLanguage::English);
    EXPECT_EQ(catchUp.title, QStringLiteral("Catch Me Up"));
    EXPECT_EQ(catchUp.shortTitle, QStringLiteral("Catch Up"));
    EXPECT_EQ(catchUp.contextScope, NuvraContextScope::CurrentTopic);

    // Each action asks for an answer of the length its id calls for.
    const std::pair<const ReusablePrompt*, NuvraResponseBudget> budgets[] = {
        {&NuvraQuickActions::askNextAction(defaults), NuvraResponseBudget::brief},
        {&NuvraQuickActions::catchUpAction(defaults), NuvraResponseBudget::concise},
        {&NuvraQuickActions::actionItemsAction(defaults), NuvraResponseBudget::standard},
        {&NuvraQuickActions::decisionsAndQuestionsAction(defaults), NuvraResponseBudget::standard},
        {&NuvraQuickActions::followUpAction(defaults), NuvraResponseBudget::extended},
    };
    // The table holds addresses of what the accessors return, so those accessors must hand out
    // references to objects that outlive the loop. Returning by value would not compile there.
    for (const auto& [action, budget] : budgets) {
        EXPECT_EQ(action->nuvraResponseBudget(), budget) << action->id.toStdString();
    }
}

// Run in a process of its own by the test below: the first use of the quick actions fixes their
// texts for the life of the process.
TEST(QuickActionsHelper, DISABLED_FirstTextsStay) {
    // Must start in a process where no quick action has been used yet; an earlier use in another
    // language would already have settled the titles.
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    // This is the first use of the catch-up action, and it happens while the language is
    // Indonesian. The title is copied so it can be compared after the switch.
    const QString first = NuvraQuickActions::catchUpAction(defaults).title;
    // Stops here on a mismatch, because the later checks prove nothing unless the first title
    // really was Indonesian.
    ASSERT_EQ(first, QStringLiteral("Kabari Saya"));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    // The setting is English by now, yet the title remains Kabari Saya.
    EXPECT_EQ(NuvraQuickActions::catchUpAction(defaults).title, first);
    // The list must show the same settled action as the single accessor; building its entries
    // afresh would give the English title.
    EXPECT_EQ(NuvraQuickActions::liveActions(defaults).at(0).title, first);
    // The follow-up action has not been touched before this line, so it comes out in English. One
    // process can therefore hold actions in two languages.
    EXPECT_EQ(NuvraQuickActions::followUpAction(defaults).title, QStringLiteral("Follow-Up Questions"))
        << "each action takes the language of its own first use";
    EXPECT_EQ(NuvraQuickActions::postMeetingActions(defaults).at(2).title,
              QStringLiteral("Follow-Up Questions"));
}

// Starts this test binary again with a filter for the helper above, so the helper gets a fresh
// process whatever has already run in this one.
TEST(QuickActions, KeepTheTextsOfTheirFirstUseForTheProcess) {
    QProcess helper;
    // Both arguments are needed: the filter picks the helper by its full name, so it has to change
    // along with it, and the second flag lifts the DISABLED_ prefix that keeps the helper out of
    // ordinary runs.
    helper.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=QuickActionsHelper.DISABLED_FirstTextsStay"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
    // Waiting for the end makes sense only once the process has started, hence the assertions. The
    // limits are 30 seconds to start and two minutes to finish.
    ASSERT_TRUE(helper.waitForStarted(30000));
    ASSERT_TRUE(helper.waitForFinished(120000));
    // Looks at how the child ended before its exit code, since the code means nothing after a
    // crash.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    // A failed check in the child makes its exit code nonzero. Its output is then added to the
    // message, as the failing line would otherwise not be seen here.
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardOutput().toStdString();
}

} // namespace
} // namespace corvel::test
