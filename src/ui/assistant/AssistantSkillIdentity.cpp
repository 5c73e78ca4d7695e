/*
 * Works out the title and colour under which a stored run is shown. `identity` first looks for a
 * matching prompt through `skill`, and only without one falls back to `fallbackTitle` and the
 * accent colour. Both paths remove the evidence appendix before they use the prompt text.
 */
#include "ui/assistant/AssistantSkillIdentity.h"

#include <QChar>

namespace corvel::AssistantSkillIdentity {

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isHorizontalSpace(QChar c) {
    // Tab is a control character in Unicode, not a space separator, so it needs its own test.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(QStringView piece) {
    qsizetype begin = 0;
    qsizetype end = piece.size();
    while (begin < end && isHorizontalSpace(piece[begin])) {
        ++begin;
    }
    while (end > begin && isHorizontalSpace(piece[end - 1])) {
        --end;
    }
    return piece.sliced(begin, end - begin).toString();
}

} // namespace

QString withoutEvidenceAppendix(const QString& prompt) {
    const QString appendix = ReusablePrompt::evidenceAppendix();
    if (prompt.endsWith(appendix)) {
        return prompt.chopped(appendix.size());
    }
    return prompt;
}

std::optional<ReusablePrompt> skill(const ReusablePromptRun& run, const QList<ReusablePrompt>& prompts) {
    const QString text = withoutEvidenceAppendix(run.prompt);
    for (const ReusablePrompt& prompt : prompts) {
        if (prompt.prompt == text) {
            return prompt;
        }
    }
    // A second pass, so that a text match anywhere in the list beats a title match nearer its
    // start.
    for (const ReusablePrompt& prompt : prompts) {
        if (prompt.title == run.promptTitle) {
            return prompt;
        }
    }
    return std::nullopt;
}

QString fallbackTitle(const ReusablePromptRun& run) {
    if (run.promptTitle != run.prompt) {
        return run.promptTitle;
    }
    const QString text = withoutEvidenceAppendix(run.prompt);
    qsizetype start = 0;
    // Runs one step past the last character so that a final line without a break is also examined.
    // For "\n  Plan \nB", index 0 ends an empty piece, and index 8 ends "  Plan ", which is
    // returned as "Plan".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i])) {
            continue;
        }
        const QString piece = trimmedHorizontally(QStringView(text).sliced(start, i - start));
        if (!piece.isEmpty()) {
            return piece;
        }
        start = i + 1;
    }
    return run.promptTitle;
}

Identity identity(const ReusablePromptRun& run, const QList<ReusablePrompt>& prompts) {
    if (const std::optional<ReusablePrompt> matched = skill(run, prompts)) {
        return {matched->title, matched->skillColor};
    }
    return {fallbackTitle(run), AssistantSkillColor::Accent};
}

} // namespace corvel::AssistantSkillIdentity
