#pragma once

#include "api/APINoteChatTurn.h"
#include "detection/pending/PendingNuvraRequest.h"
#include "notes/ReusablePromptRun.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace corvel {

// One row of the assistant history: a saved run, a live request or a chat turn of the note.
class AssistantHistoryEntry {
public:
    using Value = std::variant<ReusablePromptRun, PendingNuvraRequest, APINoteChatTurn>;

    explicit AssistantHistoryEntry(Value value)
        : value_(std::move(value)) {}

    const Value& value() const { return value_; }
    // The row key: "run-", "request-" or "chat-" and the record's identifier, so kinds never collide.
    QString id() const;
    std::optional<quint64> submissionSequence() const;
    QDateTime submittedAt() const;

    // The history in display order. With chat present (even empty) the turns stand for the questions,
    // so question runs are left out. Sequence numbers decide where both entries have different ones;
    // otherwise the times, then the given order (chat, runs, requests). Such a rule need not be
    // transitive across entries with and without numbers, so the sort is a stable merge that only asks
    // whether one entry is strictly before another: every entry comes out exactly once.
    static QList<AssistantHistoryEntry> ordered(const QList<ReusablePromptRun>& runs,
                                                const std::optional<QList<APINoteChatTurn>>& chat,
                                                const QList<PendingNuvraRequest>& requests);

    friend bool operator==(const AssistantHistoryEntry&, const AssistantHistoryEntry&) = default;

private:
    Value value_;
};

} // namespace corvel
