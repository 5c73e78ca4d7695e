/*
 * Holds the fixed instruction texts in a compile-time table of id and text pairs and hands one out
 * by its id. The lookup walks the table, compares each key with the wanted id and decodes the
 * matching text into a new string. NuvraQuickActions::make() passes the ids of its own rows, so
 * those five ids have to be spelled alike in both tables. The table is constant and the lookup
 * keeps no state between calls, so callers need neither an order of calls nor a lock.
 */
#include "prompts/NuvraPromptTexts.h"

#include <array>
#include <utility>

namespace corvel::NuvraPromptTexts {

namespace {

// One entry per template and quick action; line breaks and the two-space indents of continued
// lines are part of the texts.
constexpr std::array<std::pair<const char*, const char*>, 12> kTexts{{
    {"help-me-respond", "Help me respond to the latest meaningful statement in the conversation.\n"
                        "\n"
                        "Output exactly:\n"
                        "Recommended: <one natural, ready-to-say response>\n"
                        "Alternative: <one shorter or more cautious response>\n"
                        "\n"
                        "Rules:\n"
                        "- Ground both responses in the current topic and the latest speaker's intent.\n"
                        "- Preserve uncertainty; do not agree to commitments the user did not make.\n"
                        "- Keep each response under 30 words.\n"
                        "- Do not add analysis, coaching, or generic advice."},
    {"clarify-this",
     "Find the most important ambiguity in the current topic and turn it into one useful clarification.\n"
     "\n"
     "Output exactly:\n"
     "Unclear: <the ambiguous claim or missing detail>\n"
     "Ask: <one ready-to-say clarifying question>\n"
     "\n"
     "Rules:\n"
     "- Prefer ambiguity that could change a decision, scope, ownership, timing, or interpretation.\n"
     "- Do not manufacture uncertainty when the transcript is already clear.\n"
     "- If nothing important is unclear, say `Unclear: Nothing material yet.` and omit Ask."},
    {"my-commitments",
     "Track what I have personally agreed to so far in this meeting.\n"
     "\n"
     "Output exactly:\n"
     "Committed: <one line per thing I agreed to do, or `Nothing yet.`>\n"
     "Watch: <one line for anything being steered toward me that I have not accepted, or omit>\n"
     "\n"
     "Rules:\n"
     "- Include only commitments made by me, not by other participants.\n"
     "- Identify me from first-person statements in the transcript; when speaker\n"
     "  identity is unavailable, say `Speaker identity unavailable.` and stop.\n"
     "- Treat an accepted request as a commitment; treat a suggestion nobody answered\n"
     "  as a Watch item.\n"
     "- Do not invent deadlines. Copy timing only when it was stated.\n"
     "- Keep each line under 20 words."},
    {"risks-and-blockers",
     "Extract risks, blockers, dependencies, and unresolved concerns from the meeting.\n"
     "\n"
     "Structure each item as:\n"
     "- **Risk or blocker** — evidence from the discussion — owner or next check when stated.\n"
     "\n"
     "Rules:\n"
     "- Separate explicit concerns from reasonable implications, labeling implications as `Potential`.\n"
     "- Do not invent severity, probability, owners, or mitigation.\n"
     "- If none are supported, say `No material risks or blockers were raised.`"},
    {"my-follow-ups", "List only the work I personally owe after this meeting.\n"
                      "\n"
                      "Structure:\n"
                      "# Mine\n"
                      "- Action — due date or timing — what it unblocks, when stated.\n"
                      "\n"
                      "# Waiting On Someone Else\n"
                      "- Who — what I need from them — when they said it would come.\n"
                      "\n"
                      "Rules:\n"
                      "- Identify me from first-person commitments in the transcript. When speaker\n"
                      "  identity is unavailable, say `Speaker identity unavailable.` and stop rather\n"
                      "  than guessing which commitments are mine.\n"
                      "- Exclude work owned by other people unless I am blocked on it, in which case it\n"
                      "  belongs under Waiting On Someone Else.\n"
                      "- Use `No date stated` rather than inventing timing.\n"
                      "- If I committed to nothing, say `You did not commit to anything in this meeting.`"},
    {"prd-draft", "Turn this product discussion into a concise PRD draft.\n"
                  "\n"
                  "Structure:\n"
                  "# Problem\n"
                  "# Desired Outcome\n"
                  "# Users and Use Cases\n"
                  "# Requirements\n"
                  "# Non-Goals\n"
                  "# Open Questions\n"
                  "# Success Signals\n"
                  "\n"
                  "Rules:\n"
                  "- Ground every requirement in the transcript.\n"
                  "- Mark missing information as `TBD`; do not fill gaps with assumptions.\n"
                  "- Keep proposals separate from confirmed requirements."},
    {"executive-brief", "Create a short executive brief for a stakeholder who did not attend.\n"
                        "\n"
                        "Structure:\n"
                        "# Outcome\n"
                        "# Why It Matters\n"
                        "# Decisions\n"
                        "# Risks\n"
                        "# Next Steps\n"
                        "\n"
                        "Rules:\n"
                        "- Lead with the meeting's outcome, not its chronology.\n"
                        "- Use concise bullets and keep the entire brief under 250 words.\n"
                        "- Do not invent business impact, consensus, or next steps."},
    {"live-catch-up",
     "Catch me up on the current conversation topic at the end of the transcript snapshot.\n"
     "\n"
     "Answer this question: What are they talking about right now, and what do I need to know to participate "
     "in this topic?\n"
     "\n"
     "Output:\n"
     "- Start with `Current topic:` and name the latest coherent topic in one short line.\n"
     "- Give at most six short bullets covering only the essential context from this topic.\n"
     "- Include decisions, disagreements, commitments, or open questions only when they belong to this "
     "topic.\n"
     "- End with `Where things stand:` and one short status line.\n"
     "\n"
     "Rules:\n"
     "- Prioritize the newest transcript turns.\n"
     "- Infer the current topic from the recent conversational thread, not the meeting title or the most "
     "frequent topic in the whole transcript.\n"
     "- Use older transcript material only when it is directly needed to understand the current topic.\n"
     "- Ignore unrelated earlier topics; do not recap the whole meeting.\n"
     "- Do not imply knowledge of anything said after this transcript snapshot.\n"
     "- If the topic boundary is unclear, say so and use the most recent coherent thread.\n"
     "- If there is not enough recent context, say so directly."},
    {"live-ask-next",
     "Recommend the single most valuable question I can ask next in the current conversation.\n"
     "\n"
     "Output exactly:\n"
     "Ask: <one ready-to-say question, maximum 24 words>\n"
     "\n"
     "Rules:\n"
     "- Base the question on the latest coherent topic and the other participants' most recent statements.\n"
     "- Prefer clarification, evidence, ownership, tradeoffs, or an unresolved decision.\n"
     "- Do not repeat a question that was already answered in the transcript.\n"
     "- Do not add an explanation, alternatives, headings, or generic facilitation advice.\n"
     "- If the recent transcript is too thin, say `Ask: I need a little more context before suggesting a "
     "useful question.`"},
    {"post-action-items",
     "Extract the concrete work that should happen after this meeting.\n"
     "\n"
     "Structure:\n"
     "# Action Items\n"
     "- **Owner** — action — due date or timing\n"
     "\n"
     "Rules:\n"
     "- Include explicit tasks, commitments, and follow-ups only.\n"
     "- Preserve the responsible person's name and deadline when stated.\n"
     "- Use `Unassigned` or `No date stated` instead of inventing missing details.\n"
     "- Keep each item independently actionable and remove duplicates.\n"
     "- If there are no genuine action items, say `No action items were explicitly agreed.`"},
    {"post-decisions-open-questions",
     "Separate what this meeting resolved from what remains unresolved.\n"
     "\n"
     "Structure:\n"
     "# Decisions\n"
     "- Confirmed decision and who confirmed it when clear.\n"
     "\n"
     "# Open Questions\n"
     "- Unresolved question and the next owner when stated.\n"
     "\n"
     "Rules:\n"
     "- Treat something as a decision only when the transcript clearly confirms it.\n"
     "- Keep proposals, options, and tentative preferences out of Decisions.\n"
     "- Do not invent owners, rationale, or conclusions.\n"
     "- Write `None explicitly confirmed.` under an empty section."},
    {"post-follow-up", "Propose the questions worth asking after this meeting.\n"
                       "\n"
                       "Structure:\n"
                       "# Follow-Up Questions\n"
                       "- Question — who is best placed to answer it, when the transcript makes that clear.\n"
                       "\n"
                       "Rules:\n"
                       "- Base every question on something actually left unresolved in the transcript.\n"
                       "- Prefer questions whose answers would change a decision or unblock work.\n"
                       "- Do not restate settled decisions as questions.\n"
                       "- Do not invent an owner; leave the question unattributed instead.\n"
                       "- If nothing meaningful is unresolved, say `Nothing significant was left open.`"},
}};

} // namespace

// The match is exact and case-sensitive: "live-catch-up" finds its text, while "Live-Catch-Up" or
// the same id with a space behind it finds none. The result is decoded anew at each call and
// belongs to the caller, so changing it leaves the table as it was. An unknown id is not treated
// as an error: NuvraQuickActions::make() would copy the empty text into its prompt without notice,
// so a key renamed here has to be renamed in the quick action's row as well.
QString text(const QString& id) {
    // Walks the entries in table order, so if a key stood in the table twice, the first would win.
    // The length is written out in the array's type: a thirteenth entry does not compile until the
    // 12 is raised, and raising it without adding an entry leaves a pair of null pointers at the
    // end, which this loop would visit too.
    for (const auto& [key, value] : kTexts) {
        // The key's bytes are read as Latin-1 and compared in place, without building a QString
        // for each entry. That suits the plain ASCII keys; a key with an accented letter, stored
        // as UTF-8, would be read byte by byte and would not match an id spelled with that letter.
        if (id == QLatin1String(key)) {
            // UTF-8 is needed because the texts go beyond ASCII: the long dash in the action item
            // pattern takes three bytes, which a Latin-1 reading would turn into three wrong
            // characters. The neighbouring literals of an entry have become one string by now, so
            // a line ends only where \n is written. In live-catch-up, "to participate " and "in
            // this topic?\n" form a single line, which depends on the space that ends the first
            // piece. The texts themselves end without a line break.
            return QString::fromUtf8(value);
        }
    }
    // This is a null QString, for which isEmpty() is true. A caller has to test for that, since
    // neither an exception nor a log entry tells an unknown id from a known one.
    return {};
}

} // namespace corvel::NuvraPromptTexts
