#pragma once

#include "assistant/NuvraConversationContext.h"
#include "assistant/NuvraConversationUsage.h"

namespace corvel {

// A conversation history as built for one request: what the request carries and how full it is.
struct NuvraConversationHistorySnapshot {
    NuvraConversationContext context;
    NuvraConversationUsage usage;

    friend bool operator==(const NuvraConversationHistorySnapshot&,
                           const NuvraConversationHistorySnapshot&) = default;
};

} // namespace corvel
