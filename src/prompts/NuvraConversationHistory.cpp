/*
 * Turns stored runs or a chat into one list of turns, oldest first, and spends two budgets on it
 * from the newest turn backwards. Whole turns go into the recent list while they fit; from the
 * first that does not, older turns become clipped lines of a digest until its own room runs out.
 * The two public overloads differ in how the turns are made and meet in the private one, which
 * does the budgeting.
 */
#include "prompts/NuvraConversationHistory.h"

#include "foundation/Text.h"
#include "transcription/GraphemeText.h"

#include <QStringList>

#include <algorithm>

namespace corvel {

namespace {

// Per-side limits of a digest line. With the labels, 6 and 12 graphemes long, a line takes at most
// 6 + 160 + 12 + 240 = 418, and 420 with the separator.
constexpr qsizetype kMemoryUserCharacters = 160;
constexpr qsizetype kMemoryAssistantCharacters = 240;
constexpr qsizetype kMemorySeparatorCost = 2;

struct DatedTurn {
    QDateTime date;
    NuvraConversationTurn turn;
};

QList<NuvraConversationTurn> turnsFromRuns(const QList<ReusablePromptRun>& runs) {
    QList<NuvraConversationTurn> turns;
    for (const ReusablePromptRun& run : runs) {
        const std::optional<QString> prompt = text::trimmedNonEmpty(QStringView(run.prompt));
        const std::optional<QString> result = text::trimmedNonEmpty(QStringView(run.result));
        if (prompt && result) {
            turns.append({*prompt, *result});
        }
    }
    return turns;
}

// An assistant message answers the turn just before it if that one has a user text and no answer
// yet; otherwise it opens a turn of its own. User A, user B, assistant C gives (A, empty) and (B,
// C). A paired turn keeps the date of its user message.
QList<NuvraConversationTurn> turnsWithChat(const QList<ReusablePromptRun>& runs,
                                           const QList<APINoteChatTurn>& chat) {
    QList<DatedTurn> dated;
    for (const APINoteChatTurn& message : chat) {
        if (message.role == APINoteChatTurn::Role::user) {
            dated.append({message.createdAt, {message.content, QString()}});
            continue;
        }
        if (!dated.isEmpty() && !dated.last().turn.user.isEmpty() && dated.last().turn.assistant.isEmpty()) {
            dated.last().turn.assistant = message.content;
        } else {
            dated.append({message.createdAt, {QString(), message.content}});
        }
    }
    for (const ReusablePromptRun& run : runs) {
        if (run.kind == NuvraRunKind::ReusablePrompt) {
            dated.append({run.createdAt, {run.prompt, run.result}});
        }
    }
    // Stable, so on equal dates the chat turns, appended first, stay ahead of the runs.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const DatedTurn& lhs, const DatedTurn& rhs) { return lhs.date < rhs.date; });
    QList<NuvraConversationTurn> turns;
    for (const DatedTurn& entry : dated) {
        turns.append(entry.turn);
    }
    return turns;
}

} // namespace

NuvraConversationHistorySnapshot
NuvraConversationHistory::snapshot(const QList<ReusablePromptRun>& orderedRuns, int maximumCharacters,
                                   int maximumMemoryCharacters) {
    return snapshot(turnsFromRuns(orderedRuns), maximumCharacters, maximumMemoryCharacters);
}

NuvraConversationHistorySnapshot
NuvraConversationHistory::snapshot(const QList<ReusablePromptRun>& orderedRuns,
                                   const std::optional<QList<APINoteChatTurn>>& chat, int maximumCharacters,
                                   int maximumMemoryCharacters) {
    // Tests the optional, not the list: an empty chat still goes through turnsWithChat(), which
    // drops runs of other kinds.
    if (!chat) {
        return snapshot(orderedRuns, maximumCharacters, maximumMemoryCharacters);
    }
    return snapshot(turnsWithChat(orderedRuns, *chat), maximumCharacters, maximumMemoryCharacters);
}

NuvraConversationHistorySnapshot
NuvraConversationHistory::snapshot(const QList<NuvraConversationTurn>& orderedTurns, int maximumCharacters,
                                   int maximumMemoryCharacters) {
    const qsizetype maximum = std::max(0, maximumCharacters);
    qsizetype remaining = maximum;
    qsizetype memoryRoom = std::max(0, maximumMemoryCharacters);
    QList<NuvraConversationTurn> recent;
    QStringList memory;
    bool truncated = false;
    bool omitted = false;
    // Clipping gives each side at least one grapheme, so below 2 the recent list stays empty and
    // the turns go straight to the digest.
    bool collecting = maximumCharacters >= 2;

    for (qsizetype index = orderedTurns.size() - 1; index >= 0; --index) {
        const NuvraConversationTurn& turn = orderedTurns.at(index);
        if (collecting) {
            const qsizetype userLength = grapheme::length(turn.user);
            const qsizetype assistantLength = grapheme::length(turn.assistant);
            const qsizetype cost = userLength + assistantLength;
            if (cost <= remaining) {
                recent.prepend(turn);
                remaining -= cost;
                continue;
            }
            // Collecting ends for good here, even if an older turn would fit, so the recent turns
            // stay an unbroken run up to the newest.
            collecting = false;
            if (recent.isEmpty()) {
                // The newest exchange alone is too long: clipped to fit, half for each side at most.
                const qsizetype room = remaining;
                qsizetype userShare = room / 2;
                if (userShare < 1) {
                    userShare = 1;
                }
                if (userShare > room - 1) {
                    userShare = room - 1;
                }
                // What a short user text leaves goes to the answer: with room 100, lengths 20 and
                // 300 give 20 and 80. It does not work the other way: 300 and 10 give 50 and 10.
                userShare = std::min(userShare, userLength);
                const qsizetype assistantShare = std::min(room - userShare, assistantLength);
                recent.append(
                    {grapheme::left(turn.user, userShare), grapheme::left(turn.assistant, assistantShare)});
                remaining -= userShare + assistantShare;
                truncated = true;
                continue;
            }
        }
        const QString line = QStringLiteral("User: ") + grapheme::left(turn.user, kMemoryUserCharacters) +
                             QStringLiteral("\nAssistant: ") +
                             grapheme::left(turn.assistant, kMemoryAssistantCharacters);
        const qsizetype lineLength = grapheme::length(line);
        // The separator is the blank line put in by the join below, two graphemes, paid from the
        // second line on.
        const qsizetype cost = lineLength + (memory.isEmpty() ? 0 : kMemorySeparatorCost);
        if (cost <= memoryRoom) {
            memory.prepend(line);
            memoryRoom -= cost;
            continue;
        }
        // Only the newest digest line may be cut to fit. The turn still counts as omitted, since
        // part of it is lost.
        if (memory.isEmpty() && memoryRoom >= 1) {
            memory.prepend(grapheme::left(line, memoryRoom));
        }
        omitted = true;
        break;
    }

    NuvraConversationHistorySnapshot result;
    result.context.olderMemory = text::trimmedNonEmpty(QStringView(memory.join(QStringLiteral("\n\n"))));
    result.context.recentTurns = recent;
    result.usage.includedTurns = static_cast<int>(recent.size());
    // Counts the recent turns only; the digest has its own budget.
    result.usage.usedCharacters = static_cast<int>(maximum - remaining);
    result.usage.maximumCharacters = static_cast<int>(maximum);
    result.usage.hasSummarizedMemory = result.context.olderMemory.has_value();
    result.usage.hasTruncatedTurn = truncated;
    result.usage.hasOmittedMemory = omitted;
    return result;
}

} // namespace corvel
