/*
 * Works out the size of a whole audio resource from an answer's headers. `totalLengthFrom` picks
 * the header text and `strictInteger` reads it, so both headers obey the same number syntax.
 */
#include "api/APIAudioRange.h"

#include <limits>

namespace corvel {

std::optional<qint64> APIAudioRange::strictInteger(QStringView text) {
    qsizetype position = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        position = 1;
    }
    // Empty text and a lone sign both end here, since at least one digit is required.
    if (position == text.size()) {
        return std::nullopt;
    }
    // Accumulate as a negative number so that the most negative value fits too.
    qint64 value = 0;
    for (; position < text.size(); ++position) {
        const QChar character = text.at(position);
        if (character < u'0' || character > u'9') {
            return std::nullopt;
        }
        const qint64 digit = character.unicode() - u'0';
        // For "-12" the value goes 0, -1, -12; either step may overflow, and the text is then
        // refused instead of wrapping.
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, digit, &value)) {
            return std::nullopt;
        }
    }
    if (negative) {
        return value;
    }
    // The minimum has no positive counterpart, so "9223372036854775808" is refused here while the
    // same digits after "-" have already been returned.
    if (value == std::numeric_limits<qint64>::min()) {
        return std::nullopt;
    }
    return -value;
}

std::optional<qint64> APIAudioRange::totalLengthFrom(int statusCode,
                                                     const std::optional<QString>& contentRange,
                                                     const std::optional<QString>& contentLength) {
    if (contentRange) {
        // "bytes 0-99/5000" gives "5000". A total that does not read falls through to
        // Content-Length.
        const qsizetype slash = contentRange->lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) {
            const QStringView total = QStringView(*contentRange).mid(slash + 1);
            if (!total.isEmpty() && total != u"*") {
                if (const std::optional<qint64> value = strictInteger(total)) {
                    return value;
                }
            }
        }
    }
    // A partial answer's Content-Length counts only the part sent, so it cannot stand for the
    // whole.
    if (statusCode == 200 && contentLength) {
        return strictInteger(*contentLength);
    }
    return std::nullopt;
}

} // namespace corvel
