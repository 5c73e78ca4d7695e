#pragma once

#include "api/APIEntitlement.h"
#include "api/APIQualityTier.h"

#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace corvel {

class SessionCoordinator;
class UserDefaults;

// Decides the quality tier of assistant and summary requests: the user's preferred tier
// ("preferredAIQualityTier"), capped by the plan's maximum. Main thread.
class AIRequestPolicy {
public:
    using EntitlementProvider = std::function<QCoro::Task<std::optional<APIEntitlement>>()>;

    static constexpr QStringView kPreferredTierKey = u"preferredAIQualityTier";

    // `userDefaults` is not owned; the composition root keeps it alive longer than the policy (once
    // it is gone the preference reads as missing).
    AIRequestPolicy(const UserDefaults* userDefaults, EntitlementProvider entitlementProvider);

    // The entitlement the session coordinator last confirmed, or none. `coordinator` is not owned
    // and must outlive the provider.
    static EntitlementProvider cachedEntitlementOf(const SessionCoordinator& coordinator);

    QCoro::Task<APIQualityTier> resolvedTier() const;

    // The tier of the preference and the plan's maximum, as `resolvedTier` decides it.
    static APIQualityTier cappedTier(APIQualityTier preferred,
                                     const std::optional<APIEntitlement>& entitlement);

private:
    QPointer<const UserDefaults> userDefaults_;
    EntitlementProvider entitlementProvider_;
};

} // namespace corvel
