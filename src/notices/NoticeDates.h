#pragma once

#include <QDateTime>
#include <QJsonValue>

#include <optional>

namespace corvel {

// Instants in the stored notice form: seconds (fractional) since
// 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(const QDateTime& instant);
std::optional<QDateTime> dateFromReferenceSeconds(const QJsonValue& value);

} // namespace corvel
