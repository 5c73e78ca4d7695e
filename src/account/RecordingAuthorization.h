#pragma once

#include "api/APIEntitlement.h"

#include <optional>

namespace corvel {

// Whether a new recording may start, decided from local knowledge only.
class RecordingAuthorization {
public:
    enum class Kind { allowed, quotaExceeded, signedOut, graceExpired };

    // May record; no entitlement when none has been verified yet.
    static RecordingAuthorization allowed(std::optional<APIEntitlement> entitlement) {
        return RecordingAuthorization(Kind::allowed, std::move(entitlement));
    }
    // Under 10 seconds of allowance left; carries the entitlement so callers can tell the window.
    static RecordingAuthorization quotaExceeded(APIEntitlement entitlement) {
        return RecordingAuthorization(Kind::quotaExceeded, std::move(entitlement));
    }
    static RecordingAuthorization signedOut() {
        return RecordingAuthorization(Kind::signedOut, std::nullopt);
    }
    // The cached entitlement was confirmed 7 days ago or more.
    static RecordingAuthorization graceExpired() {
        return RecordingAuthorization(Kind::graceExpired, std::nullopt);
    }

    Kind kind() const { return kind_; }
    bool isAllowed() const { return kind_ == Kind::allowed; }
    // Present for `quotaExceeded`, and for `allowed` once an entitlement was verified.
    const std::optional<APIEntitlement>& entitlement() const { return entitlement_; }

    friend bool operator==(const RecordingAuthorization&, const RecordingAuthorization&) = default;

private:
    RecordingAuthorization(Kind kind, std::optional<APIEntitlement> entitlement)
        : kind_(kind)
        , entitlement_(std::move(entitlement)) {}

    Kind kind_;
    std::optional<APIEntitlement> entitlement_;
};

} // namespace corvel
