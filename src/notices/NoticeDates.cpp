/*
 * Converts instants to and from stored seconds by shifting Unix milliseconds to a later epoch; a
 * JSON value that is not a usable number gives none.
 */
#include "notices/NoticeDates.h"

#include <cmath>

namespace corvel {

namespace {

constexpr qint64 referenceDateMsecsSinceEpoch = 978307200000LL;

} // namespace

double secondsSinceReferenceDate(const QDateTime& instant) {
    return static_cast<double>(instant.toMSecsSinceEpoch() - referenceDateMsecsSinceEpoch) / 1000.0;
}

std::optional<QDateTime> dateFromReferenceSeconds(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double seconds = value.toDouble();
    // Beyond this range the instant cannot be held in milliseconds anyway.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e11) {
        return std::nullopt;
    }
    // Rounds to the nearest millisecond: 1.5 gives 1500, which becomes 978307201500 in Unix
    // milliseconds.
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs + referenceDateMsecsSinceEpoch, Qt::UTC);
}

} // namespace corvel
