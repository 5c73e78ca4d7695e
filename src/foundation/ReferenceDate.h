#pragma once

#include <QDateTime>

#include <optional>

// Instants as the stored records keep them: seconds, with a fraction, since 2001-01-01 00:00:00 UTC.
namespace corvel::referenceDate {

double seconds(const QDateTime& instant);
// The instant to the millisecond, in UTC. None when `seconds` is not finite or lies beyond
// 10^13 seconds either way, far outside any date a record can carry.
std::optional<QDateTime> instant(double seconds);

} // namespace corvel::referenceDate
