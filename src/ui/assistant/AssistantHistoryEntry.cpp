#include "ui/assistant/AssistantHistoryEntry.h"

#include "foundation/Text.h"

#include <cstdint>

namespace corvel {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

struct Numbered {
    AssistantHistoryEntry entry;
    qsizetype position = 0;
    std::optional<std::uint64_t> sequence;
    QDateTime time;
};

bool isStrictlyBefore(const Numbered& a, const Numbered& b) {
    if (a.sequence && b.sequence && *a.sequence != *b.sequence) {
        return *a.sequence < *b.sequence;
    }
    if (a.time == b.time) {
        return a.position < b.position;
    }
    return a.time < b.time;
}

QList<Numbered> mergeSorted(const QList<Numbered>& items) {
    if (items.size() < 2) {
        return items;
    }
    const qsizetype middle = items.size() / 2;
    const QList<Numbered> left = mergeSorted(items.mid(0, middle));
    const QList<Numbered> right = mergeSorted(items.mid(middle));
    QList<Numbered> merged;
    merged.reserve(items.size());
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        merged.append(isStrictlyBefore(right[j], left[i]) ? right[j++] : left[i++]);
    }
    while (i < left.size()) {
        merged.append(left[i++]);
    }
    while (j < right.size()) {
        merged.append(right[j++]);
    }
    return merged;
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
    QList<Numbered> numbered;
    numbered.reserve(runs.size() + requests.size() + (chat ? chat->size() : 0));
    const auto append = [&numbered](AssistantHistoryEntry entry) {
        const std::optional<quint64> sequence = entry.submissionSequence();
        QDateTime time = entry.submittedAt();
        const qsizetype position = numbered.size();
        numbered.append({std::move(entry), position,
                         sequence ? std::optional<std::uint64_t>(*sequence) : std::nullopt, std::move(time)});
    };
    if (chat) {
        for (const APINoteChatTurn& turn : *chat) {
            append(AssistantHistoryEntry(turn));
        }
    }
    for (const ReusablePromptRun& run : runs) {
        if (chat && run.kind != NuvraRunKind::ReusablePrompt) {
            continue;
        }
        append(AssistantHistoryEntry(run));
    }
    for (const PendingNuvraRequest& request : requests) {
        append(AssistantHistoryEntry(request));
    }
    QList<AssistantHistoryEntry> entries;
    entries.reserve(numbered.size());
    for (Numbered& item : mergeSorted(numbered)) {
        entries.append(std::move(item.entry));
    }
    return entries;
}

} // namespace corvel
