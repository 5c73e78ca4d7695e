/*
 * Supplies the built-in summary prompts and turns a cited prompt into a request that makes the
 * answer link its sentences to transcript moments. The instruction texts are fixed English, while
 * titles and subtitles go through the localization lookup, so the labels alone follow the app
 * language. makeBuiltIns() builds the list and builtIns() keeps its first result.
 * preparedForEvidence() extends a copy of the prompt with evidenceAppendix() and pairs it with a
 * transcript carrying the markers that the appendix explains.
 */
#include "notes/ReusablePrompt.h"

#include "assistant/SummaryEvidenceLink.h"
#include "foundation/LocalizationSupport.h"

#include <QStringList>

namespace corvel {

namespace {

// Puts one line feed between entries and none after the last; an empty entry becomes a blank line.
// Adjacent literals with no comma between them fuse into one entry, which the long rules below use
// to stay on one line, so a dropped comma silently joins two lines.
QString joinedLines(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* line : lines)
        out.append(QString::fromUtf8(line));
    return out.join(QLatin1Char('\n'));
}

QString sessionSummaryPrompt() {
    return joinedLines({"Summarize this research session for someone who did not attend.", "", "Structure:",
                        "# Session Summary", "## TL;DR", "- 3 concise bullets.", "", "## What Happened",
                        "- Key topics in chronological order.", "", "## Decisions or Commitments",
                        "- Only include decisions that are explicit in the transcript.", "",
                        "## Open Questions", "- What still needs clarification?", "", "## Action Items",
                        "- Owner, action, and timing if stated."});
}

QString threePointSummaryPrompt() {
    return joinedLines({"Summarize this transcript in exactly 3 points.", "",
                        "Structure:", "# 3-Point Summary", "- Point 1:", "- Point 2:", "- Point 3:", "",
                        "Rules:", "- Output exactly three bullets and no extra sections.",
                        "- Make each point concise, specific, and stakeholder-ready.",
                        "- Ground every point in the transcript.",
                        "- Do not invent decisions, quotes, action items, or facts that are not supported by "
                        "the transcript."});
}

// Describes the transcript markers and link targets by their literal form, so this text has to
// change together with the code that writes the markers; otherwise the model is told to copy
// something it cannot find.
QString evidenceInstructions() {
    return joinedLines(
        {"Evidence-link requirements:",
         "- Transcript turns with a usable evidence target begin with `[corvel-target t=<seconds>]`.",
         "- For every factual summary sentence or list item supported by a specific turn, wrap the complete "
         "relevant sentence in one Markdown link using that turn's exact target: `[Complete "
         "sentence.](corvel://transcript?t=<seconds>)`.",
         "- Keep timestamps, citation numbers, footnotes, and separate source labels out of the visible "
         "summary text.",
         "- Never display or copy a `[corvel-target ...]` marker into the summary. A target may appear only "
         "inside a `corvel://transcript` Markdown link destination.",
         "- Link each sentence to its single strongest supporting moment. If a list item contains multiple "
         "independently supported sentences, link each sentence separately.",
         "- Do not link headings, generic framing language, or content supported only by a turn marked "
         "`unavailable`.",
         "- Never invent, adjust, or estimate a target value. Copy it exactly from a supplied "
         "`corvel-target` "
         "marker."});
}

} // namespace

// The two line feeds leave one blank line between the prompt and the instructions. Rewording the
// instructions also changes what the history can strip, so runs saved with the earlier wording
// would no longer match.
QString ReusablePrompt::evidenceAppendix() {
    return QStringLiteral("\n\n") + evidenceInstructions();
}

QList<ReusablePrompt> ReusablePrompt::makeBuiltIns(AppLanguage language) {
    const auto text = [language](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), language);
    };
    // The values fill the struct by position. The first six fields are all strings, so reordering
    // them in the struct without reordering them here still compiles and swaps texts.
    ReusablePrompt summary{
        QStringLiteral("session-summary"),
        text("reusable_prompt_summary_title"),
        text("reusable_prompt_summary_short_title"),
        text("reusable_prompt_summary_subtitle"),
        QStringLiteral("text.alignleft"),
        sessionSummaryPrompt(),
        AssistantSkillColor::Blue,
        NuvraLatencyPolicy::Standard,
        NuvraSkillAvailability::AfterMeeting,
        NuvraContextScope::WholeMeeting,
        NuvraEvidencePolicy::Cited,
    };
    // Being Plain, this prompt gets nothing from preparedForEvidence() and keeps its text as it
    // stands here.
    ReusablePrompt threePoints{
        QStringLiteral("three-point-summary"),
        text("reusable_prompt_three_point_summary_title"),
        text("reusable_prompt_three_point_summary_short_title"),
        text("reusable_prompt_three_point_summary_subtitle"),
        QStringLiteral("list.bullet"),
        threePointSummaryPrompt(),
        AssistantSkillColor::Green,
        NuvraLatencyPolicy::Contextual,
        NuvraSkillAvailability::Both,
        NuvraContextScope::WholeMeeting,
        NuvraEvidencePolicy::Plain,
    };
    return {summary, threePoints};
}

QList<ReusablePrompt> ReusablePrompt::builtIns(const UserDefaults& defaults) {
    // A function-local static is initialised once, even when several threads race for the first
    // call, so the defaults passed by later calls are not read.
    static const QList<ReusablePrompt> prompts = makeBuiltIns(AppLanguage::current(defaults));
    return prompts;
}

std::optional<ReusablePrompt::Prepared>
ReusablePrompt::preparedForEvidence(const QString& /*transcript*/,
                                    const QList<SpeakerTurn>& speakerTurns) const {
    // Tested first, so a plain prompt never pays for building the marked transcript.
    if (evidencePolicy != NuvraEvidencePolicy::Cited)
        return std::nullopt;
    const std::optional<QString> timestamped = SummaryEvidenceLink::timestampedTranscript(speakerTurns);
    if (!timestamped)
        return std::nullopt;
    // Works on a copy: the shared built-in keeps its short text, and the copy keeps its id, hence
    // the same response budget.
    ReusablePrompt cited = *this;
    cited.prompt = prompt + evidenceAppendix();
    return Prepared{cited, *timestamped};
}

} // namespace corvel
