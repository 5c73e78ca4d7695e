/*
 * Turns runs, pending requests and chat turns into one sorted list of rows. An entry holds one
 * record in a variant, and its accessors visit that variant to read an identifier, a sequence
 * number or a time from whichever kind it holds. ordered() gathers the entries unsorted, reduces
 * each to a small key, merge-sorts the keys and copies the entries out by the positions the keys
 * carry. The positions index the unsorted list, so it must stay unchanged until that last copy.
 */
#include "ui/assistant/AssistantHistoryEntry.h"

#include "foundation/Text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace corvel {

namespace {

// Joins lambdas into one visitor. A visit has to handle each alternative of the variant and return
// one type throughout, so a new kind of record stops the accessors below from compiling until they
// cover it.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// What the order looks at, copied out of each entry once: its place in the unsorted sequence, its
// sequence number and its time in milliseconds (an invalid time first, as QDateTime orders it).
struct SortKey {
    qsizetype position = 0;
    bool hasSequence = false;
    std::uint64_t sequence = 0;
    qint64 time = 0;
};

// Numbers 3 and 5 decide by number whatever the times say; two equal numbers, or one missing, fall
// through to the time. Positions are unique, so two different entries never tie.
bool isStrictlyBefore(const SortKey& a, const SortKey& b) {
    if (a.hasSequence && b.hasSequence && a.sequence != b.sequence) {
        return a.sequence < b.sequence;
    }
    if (a.time == b.time) {
        return a.position < b.position;
    }
    return a.time < b.time;
}

// A stable bottom-up merge that only asks which key comes strictly before: on keys whose order is
// not consistent it still ends, with every key once.
std::vector<SortKey> mergeSorted(std::vector<SortKey> keys) {
    // Each pass merges neighbouring runs of `width` keys from keys into buffer, then swaps the
    // two. Five keys take passes of width 1, 2 and 4; none or one skips the loop.
    std::vector<SortKey> buffer(keys.size());
    const std::size_t count = keys.size();
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t left = 0; left < count; left += 2 * width) {
            // Both bounds are clamped to the count. With five keys and width 1, the last run
            // starts at 4 and has middle and right at 5, so its key is copied over alone; without
            // that copy the swap would lose it.
            const std::size_t middle = std::min(left + width, count);
            const std::size_t right = std::min(left + 2 * width, count);
            std::size_t i = left;
            std::size_t j = middle;
            std::size_t out = left;
            while (i < middle && j < right) {
                // The right key goes first only when strictly before the left one, which keeps the
                // merge stable.
                buffer[out++] = isStrictlyBefore(keys[j], keys[i]) ? keys[j++] : keys[i++];
            }
            while (i < middle) {
                buffer[out++] = keys[i++];
            }
            while (j < right) {
                buffer[out++] = keys[j++];
            }
        }
        keys.swap(buffer);
    }
    return keys;
}

} // namespace

QString AssistantHistoryEntry::id() const {
    return std::visit(
        Overloaded{
            [](const ReusablePromptRun& run) -> QString {
                return QStringLiteral("run-") + text::uuidText(run.id);
            },
            [](const PendingNuvraRequest& request) -> QString {
                return QStringLiteral("request-") + text::uuidText(request.id);
            },
            [](const APINoteChatTurn& turn) -> QString { return QStringLiteral("chat-") + turn.id; },
        },
        value_);
}

// The lambdas must agree on the return type, hence the explicit optional around a request's number
// and the empty one for a chat turn.
std::optional<quint64> AssistantHistoryEntry::submissionSequence() const {
    return std::visit(Overloaded{
                          [](const ReusablePromptRun& run) { return run.submissionSequence; },
                          [](const PendingNuvraRequest& request) {
                              return std::optional<quint64>(request.submissionSequence);
                          },
                          [](const APINoteChatTurn&) { return std::optional<quint64>(); },
                      },
                      value_);
}

QDateTime AssistantHistoryEntry::submittedAt() const {
    return std::visit(Overloaded{
                          [](const ReusablePromptRun& run) { return run.createdAt; },
                          [](const PendingNuvraRequest& request) { return request.submittedAt; },
                          [](const APINoteChatTurn& turn) { return turn.createdAt; },
                      },
                      value_);
}

QList<AssistantHistoryEntry> AssistantHistoryEntry::ordered(const QList<ReusablePromptRun>& runs,
                                                            const std::optional<QList<APINoteChatTurn>>& chat,
                                                            const QList<PendingNuvraRequest>& requests) {
    QList<AssistantHistoryEntry> unsorted;
    unsorted.reserve(runs.size() + requests.size() + (chat ? chat->size() : 0));
    if (chat) {
        for (const APINoteChatTurn& turn : *chat) {
            unsorted.append(AssistantHistoryEntry(turn));
        }
    }
    for (const ReusablePromptRun& run : runs) {
        // Without chat, runs of every kind are kept.
        if (chat && run.kind != NuvraRunKind::ReusablePrompt) {
            continue;
        }
        unsorted.append(AssistantHistoryEntry(run));
    }
    for (const PendingNuvraRequest& request : requests) {
        unsorted.append(AssistantHistoryEntry(request));
    }
    std::vector<SortKey> keys;
    keys.reserve(static_cast<std::size_t>(unsorted.size()));
    for (qsizetype position = 0; position < unsorted.size(); ++position) {
        const AssistantHistoryEntry& entry = unsorted.at(position);
        const std::optional<quint64> sequence = entry.submissionSequence();
        const QDateTime time = entry.submittedAt();
        // A missing number is stored as 0 but never compared, because hasSequence is checked
        // first.
        keys.push_back({position, sequence.has_value(), sequence.value_or(0),
                        time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min()});
    }
    QList<AssistantHistoryEntry> entries;
    entries.reserve(unsorted.size());
    for (const SortKey& key : mergeSorted(std::move(keys))) {
        entries.append(unsorted.at(key.position));
    }
    return entries;
}

} // namespace corvel
