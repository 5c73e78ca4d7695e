#pragma once

#include <chrono>

namespace corvel {

// How long, and how many times, the notes list may look harder for a stopped recording's summary.
struct SummaryDiscoveryBudget {
    // An uptime instant (AsyncClock::uptime()).
    std::chrono::nanoseconds deadline{0};
    int attempts = 0;
    bool isStopped = false;

    friend bool operator==(const SummaryDiscoveryBudget&, const SummaryDiscoveryBudget&) = default;
};

} // namespace corvel
