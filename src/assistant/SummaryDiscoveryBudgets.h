#pragma once

#include <QHash>
#include <QString>

#include <chrono>

namespace corvel {

// One time-and-attempt allowance for looking for a note's summary.
struct SummaryDiscoveryBudget {
    std::chrono::nanoseconds deadline{0}; // on the clock's uptime (continuous) timeline
    qint64 attempts = 0;
    bool isStopped = false;

    friend bool operator==(const SummaryDiscoveryBudget&, const SummaryDiscoveryBudget&) = default;
};

// The shared table of summary-discovery budgets, by owner id + ":" + workspace note id. One
// instance, made by the meeting-notes window model and handed to the notes view model, so budgets
// outlive any one refresh task. Main thread only.
class SummaryDiscoveryBudgets {
public:
    QHash<QString, SummaryDiscoveryBudget> values;
};

} // namespace corvel
