#pragma once

#include "api/APINoteChatTurn.h"
#include "assistant/NuvraConversationHistorySnapshot.h"
#include "notes/ReusablePromptRun.h"

#include <QList>

#include <optional>

namespace corvel {

// Builds the conversation history an assistant request carries from a meeting's stored runs and,
// when the service keeps one, the note's chat: the newest exchanges word for word within
// `maximumCharacters`, older ones as a clipped digest within `maximumMemoryCharacters`. Lengths are
// in grapheme clusters. Pure; any thread.
class NuvraConversationHistory {
public:
    NuvraConversationHistory() = delete;

    // The runs, oldest first; runs whose prompt or result is blank are left out.
    static NuvraConversationHistorySnapshot snapshot(const QList<ReusablePromptRun>& orderedRuns,
                                                     int maximumCharacters, int maximumMemoryCharacters);
    // With a chat (even an empty one) the chat's messages and the reusable-prompt runs make the
    // turns, in date order; without one, as above.
    static NuvraConversationHistorySnapshot snapshot(const QList<ReusablePromptRun>& orderedRuns,
                                                     const std::optional<QList<APINoteChatTurn>>& chat,
                                                     int maximumCharacters, int maximumMemoryCharacters);

private:
    static NuvraConversationHistorySnapshot snapshot(const QList<NuvraConversationTurn>& orderedTurns,
                                                     int maximumCharacters, int maximumMemoryCharacters);
};

} // namespace corvel
