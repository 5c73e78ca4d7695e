#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

// Dates on the wire. Answers carry ISO-8601 internet date-times with or without fractional
// seconds ("Z" or a numeric offset); request bodies carry UTC with whole seconds and "Z".
class APIDateCoding {
public:
    static std::optional<QDateTime> decode(const QString& text);
    // UTC, whole seconds: the form of every request body.
    static QString encode(const QDateTime& date);
    // UTC with milliseconds when the date has them: the form of stored records, so that a cached
    // record reads back equal.
    static QString encodePrecise(const QDateTime& date);
};

} // namespace corvel
