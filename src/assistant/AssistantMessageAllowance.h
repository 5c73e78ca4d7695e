#pragma once

#include "api/APIEntitlement.h"

#include <QtGlobal>

#include <optional>

namespace corvel {

// How many assistant messages the plan still allows, as both assistant panels show it: `remaining`
// with the count left of the limit, or `unlimited`. Pure.
struct AssistantMessageAllowance {
    enum class Kind { remaining, unlimited };

    Kind kind = Kind::unlimited;
    qint64 count = 0;
    qint64 limit = 0;

    static AssistantMessageAllowance remaining(qint64 count, qint64 limit) {
        return {Kind::remaining, count, limit};
    }
    static AssistantMessageAllowance unlimited() { return {}; }

    // None without an entitlement; unlimited when the plan names no limit; else the limit less the
    // messages used, never below 0.
    static std::optional<AssistantMessageAllowance> from(const std::optional<APIEntitlement>& entitlement);

    friend bool operator==(const AssistantMessageAllowance&, const AssistantMessageAllowance&) = default;
};

} // namespace corvel
