#pragma once

#include "assistant/NuvraConversationTurn.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The earlier exchanges an assistant request carries: the most recent ones word for word, oldest
// first, and a digest of older ones when there are any.
struct NuvraConversationContext {
    std::optional<QString> olderMemory;
    QList<NuvraConversationTurn> recentTurns;

    friend bool operator==(const NuvraConversationContext&, const NuvraConversationContext&) = default;
};

} // namespace corvel
