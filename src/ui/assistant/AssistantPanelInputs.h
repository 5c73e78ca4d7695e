/*
 * Holds one snapshot of the owner's data, with value equality over its fields.
 */
#pragma once

#include "api/APINoteChatTurn.h"
#include "assistant/AssistantMessageAllowance.h"
#include "assistant/NuvraMeetingPhase.h"
#include "detection/pending/PendingNuvraRequest.h"
#include "notes/ReusablePromptRun.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// What an adapter hands the assistant panel on every change of its owner's data.
struct AssistantPanelInputs {
    QList<ReusablePromptRun> runs;
    // No chat and an empty chat are different values, so going from one to the other counts as a
    // change.
    std::optional<QList<APINoteChatTurn>> chat;
    QString conversationID;
    QString draft;
    QList<PendingNuvraRequest> activeRequests;
    bool isLive = false;
    NuvraMeetingPhase phase = NuvraMeetingPhase::AfterMeeting;
    std::optional<QString> errorMessage;
    // With these defaults AssistantPanelState refuses actions until an owner turns them on.
    bool isEnabled = false;
    bool isTranscriptReady = false;
    bool isInteractionBlocked = false;
    std::optional<AssistantMessageAllowance> messageAllowance;

    // New fields join the comparison by themselves, but their types need an operator==.
    friend bool operator==(const AssistantPanelInputs&, const AssistantPanelInputs&) = default;
};

} // namespace corvel
