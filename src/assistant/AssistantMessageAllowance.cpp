#include "assistant/AssistantMessageAllowance.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace corvel {

std::optional<AssistantMessageAllowance>
AssistantMessageAllowance::from(const std::optional<APIEntitlement>& entitlement) {
    if (!entitlement) {
        return std::nullopt;
    }
    const std::optional<qint64> limit = entitlement->limits.assistantMessages;
    if (!limit) {
        return unlimited();
    }
    const qint64 used = entitlement->usage.assistantMessages;
    qint64 left = 0;
    if (qSubOverflow(*limit, used, &left)) {
        // Values off the wire can be anything: a negative usage leaves everything, a huge one nothing.
        left = used < 0 ? std::numeric_limits<qint64>::max() : 0;
    }
    return remaining(std::max<qint64>(0, left), *limit);
}

} // namespace corvel
