#pragma once

namespace corvel {

// How much of its budgets a conversation history used, for the assistant panel's input bar.
struct NuvraConversationUsage {
    int includedTurns = 0;
    int usedCharacters = 0;
    int maximumCharacters = 0;
    bool hasSummarizedMemory = false;
    bool hasTruncatedTurn = false;
    bool hasOmittedMemory = false;

    friend bool operator==(const NuvraConversationUsage&, const NuvraConversationUsage&) = default;
};

} // namespace corvel
