/*
 * Converts between QDateTime and seconds from the reference instant by shifting Unix milliseconds
 * by a fixed offset.
 */
#include "foundation/ReferenceDate.h"

#include <cmath>

namespace corvel::referenceDate {
namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kReferenceMSecs = 978307200000LL;
// At this limit the product is 10^16 milliseconds, which fits qint64 with the offset added.
constexpr double kLimitSeconds = 1e13;

} // namespace

double seconds(const QDateTime& instant) {
    return static_cast<double>(instant.toMSecsSinceEpoch() - kReferenceMSecs) / 1000.0;
}

std::optional<QDateTime> instant(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLimitSeconds) {
        return std::nullopt;
    }
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(kReferenceMSecs + msecs, Qt::UTC);
}

} // namespace corvel::referenceDate
