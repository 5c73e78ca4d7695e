#pragma once

#include "assistant/NuvraContextSnapshot.h"
#include "assistant/NuvraConversationContext.h"
#include "assistant/NuvraLatencyPolicy.h"
#include "assistant/NuvraRequestKind.h"
#include "assistant/NuvraRequestTiming.h"
#include "assistant/NuvraResponseBudget.h"
#include "transcription/SummaryProviderConfig.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// One assistant request about a meeting. Of it only the kind's text, the context's transcript, the
// note or client identifier and the tier (chosen from the budget) reach the service.
struct NuvraRequest {
    QUuid id;
    NuvraRequestKind kind = NuvraRequestKind::question(QString());
    NuvraContextSnapshot context;
    NuvraConversationContext conversationContext;
    // Retired provider settings, carried and never read.
    std::optional<SummaryProviderConfig> providerConfig;
    std::optional<QString> serverNoteID;
    // The meeting's note is still to be produced; chooses the text of the error when there is
    // neither a note nor a client identifier.
    bool awaitsServerNote = false;
    std::optional<QUuid> clientID;
    NuvraResponseBudget responseBudget = NuvraResponseBudget::standard;
    NuvraLatencyPolicy latencyPolicy = NuvraLatencyPolicy::Standard;
    bool isMeetingActive = false;
    std::optional<NuvraRequestTiming> timing;
};

} // namespace corvel
