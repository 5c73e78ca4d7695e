/*
 * Works out the quality tier for AI requests: the stored preference, lowered where the account's
 * entitlement sets a maximum. The preference is read first, then the entitlement is awaited from
 * the provider, and a pure function combines the two.
 */
#include "assistant/AIRequestPolicy.h"

#include "account/SessionCoordinator.h"
#include "foundation/UserDefaults.h"

#include <algorithm>
#include <utility>

namespace corvel {

AIRequestPolicy::AIRequestPolicy(const UserDefaults* userDefaults, EntitlementProvider entitlementProvider)
    : userDefaults_(userDefaults)
    , entitlementProvider_(std::move(entitlementProvider)) {}

AIRequestPolicy::EntitlementProvider
AIRequestPolicy::cachedEntitlementOf(const SessionCoordinator& coordinator) {
    // Holds the coordinator by reference, so it must outlive every copy of this provider. The
    // entitlement is read at each call, not when the provider is made.
    return [&coordinator]() -> QCoro::Task<std::optional<APIEntitlement>> {
        const std::optional<CachedEntitlement>& cached = coordinator.currentEntitlement();
        if (!cached) {
            co_return std::nullopt;
        }
        std::optional<APIEntitlement> entitlement = cached->entitlement;
        co_return entitlement;
    };
}

APIQualityTier AIRequestPolicy::cappedTier(APIQualityTier preferred,
                                           const std::optional<APIEntitlement>& entitlement) {
    // No entitlement, or one without a maximum, leaves the preference uncapped.
    if (!entitlement || !entitlement->limits.maxQualityTier) {
        return preferred;
    }
    const QString& maximum = *entitlement->limits.maxQualityTier;
    if (maximum == u"faster") {
        return APIQualityTier::faster;
    }
    if (maximum == u"balanced") {
        // Compares enumerator values, so the cap depends on their order: a preference of faster
        // stays faster only while it ranks below balanced.
        return std::min(preferred, APIQualityTier::balanced);
    }
    // A maximum with any other name does not cap.
    return preferred;
}

QCoro::Task<APIQualityTier> AIRequestPolicy::resolvedTier() const {
    std::optional<QString> stored;
    if (!userDefaults_.isNull()) {
        stored = userDefaults_->string(kPreferredTierKey.toString());
    }
    // A missing preference and an unrecognised one both fall back to balanced.
    const APIQualityTier preferred =
        stored ? apiQualityTierFromRawValue(*stored).value_or(APIQualityTier::balanced)
               : APIQualityTier::balanced;
    // Copied before suspending: the policy may go while the entitlement is awaited.
    const EntitlementProvider provider = entitlementProvider_;
    std::optional<APIEntitlement> entitlement;
    if (provider) {
        // The local provider also keeps the callable's captures alive until the task it returned
        // has finished.
        entitlement = co_await provider();
    }
    co_return cappedTier(preferred, entitlement);
}

} // namespace corvel
