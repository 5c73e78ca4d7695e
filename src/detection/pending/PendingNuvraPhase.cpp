/*
 * Sorts phases by the variant alternative they hold; only a rate limit is weighed against the
 * clock, the rest fall to isActive().
 */
#include "detection/pending/PendingNuvraPhase.h"

namespace corvel {

bool PendingNuvraPhase::blocksDuplicateSubmission(const QDateTime& now) const {
    if (const auto* limited = std::get_if<RateLimited>(&value_)) {
        return limited->retryAt > now;
    }
    return isActive();
}

bool PendingNuvraPhase::isActive() const {
    if (std::holds_alternative<Retrying>(value_)) {
        return true;
    }
    if (const auto* simple = std::get_if<Simple>(&value_)) {
        return *simple != Simple::cancelled;
    }
    // Failed and RateLimited end here.
    return false;
}

} // namespace corvel
