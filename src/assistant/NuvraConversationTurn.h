#pragma once

#include <QString>

namespace corvel {

// One earlier exchange about a meeting: the question or prompt and its answer; either may be empty.
struct NuvraConversationTurn {
    QString user;
    QString assistant;

    friend bool operator==(const NuvraConversationTurn&, const NuvraConversationTurn&) = default;
};

} // namespace corvel
