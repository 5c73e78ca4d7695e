#pragma once

#include "recording/SummaryDiscoveryBudget.h"

#include <QHash>
#include <QString>

namespace corvel {

// The shared table of summary-discovery budgets, by owner id + ":" + workspace note id. One
// instance, made by the meeting-notes window model and handed to the notes view model, so budgets
// outlive any one refresh task. Main thread only.
class SummaryDiscoveryBudgets {
public:
    QHash<QString, SummaryDiscoveryBudget> values;
};

} // namespace corvel
