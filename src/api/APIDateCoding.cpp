/*
 * Converts between dates and ISO-8601 text by choosing how the shared text helpers treat
 * fractional seconds.
 */
#include "api/APIDateCoding.h"

#include "foundation/Text.h"

namespace corvel {

std::optional<QDateTime> APIDateCoding::decode(const QString& text) {
    return text::parseISO8601(text, text::FractionalSeconds::Optional);
}

QString APIDateCoding::encode(const QDateTime& date) {
    return text::formatISO8601(date, false);
}

// A time ending in .250 keeps its milliseconds; one ending in .000 is written with whole seconds.
QString APIDateCoding::encodePrecise(const QDateTime& date) {
    return text::formatISO8601(date, date.time().msec() != 0);
}

} // namespace corvel
