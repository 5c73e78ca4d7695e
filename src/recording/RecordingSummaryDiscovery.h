#pragma once

#include "recording/SummaryDiscoveryBudget.h"

#include <QString>

namespace corvel {

// The summary look-up budget of one stopped recording and the account that made it.
struct RecordingSummaryDiscovery {
    QString ownerID;
    SummaryDiscoveryBudget budget;

    friend bool operator==(const RecordingSummaryDiscovery&, const RecordingSummaryDiscovery&) = default;
};

} // namespace corvel
