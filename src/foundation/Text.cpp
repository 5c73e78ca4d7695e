/*
 * Text helpers that do not depend on the user's locale: trimming, strict timestamp and UUID
 * parsing, number output and placeholder filling. The parsers check the shape character by
 * character before they build a Qt value, and give nullopt on the first mismatch.
 * fillPlaceholders() walks the format once and picks one of the arg helpers by conversion letter;
 * those lead to cNumber() for doubles.
 */
#include "foundation/Text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace corvel::text {
namespace {

bool isTrimmable(QChar c) {
    return c.isSpace() || c == QChar(0x2028) || c == QChar(0x2029);
}

// Reads exactly `count` ASCII digits at `pos`.
std::optional<int> digits(QStringView s, qsizetype pos, int count) {
    if (pos + count > s.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString argText(const FormatArg& arg) {
    return std::visit(
        [](const auto& value) -> QString {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, QString>) {
                return value;
            } else if constexpr (std::is_same_v<V, qint64>) {
                return QString::number(value);
            } else {
                return cNumber(value);
            }
        },
        arg);
}

QString argFixed(const FormatArg& arg, int decimals) {
    if (const auto* d = std::get_if<double>(&arg)) {
        return cNumber(*d, decimals);
    }
    if (const auto* i = std::get_if<qint64>(&arg)) {
        return cNumber(static_cast<double>(*i), decimals);
    }
    // The two number types are ruled out above, so this get cannot throw; a text in a "%f" slot
    // appears unchanged.
    return std::get<QString>(arg);
}

QString argInteger(const FormatArg& arg) {
    if (const auto* d = std::get_if<double>(&arg)) {
        // Drops the fraction toward zero, 2.9 to 2 and -2.9 to -2. NaN and infinity have no
        // integer value, so they are written as text.
        return std::isfinite(*d) ? QString::number(static_cast<qint64>(std::trunc(*d))) : cNumber(*d);
    }
    return argText(arg);
}

} // namespace

std::optional<QString> trimmedNonEmpty(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmable(text[end - 1])) {
        --end;
    }
    if (begin == end) {
        return std::nullopt;
    }
    return text.mid(begin, end - begin).toString();
}

std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text) {
    return text ? trimmedNonEmpty(QStringView(*text)) : std::nullopt;
}

bool isBlank(QStringView text) {
    // all_of is true for an empty range, so an empty text counts as blank.
    return std::all_of(text.cbegin(), text.cend(), isTrimmable);
}

bool isBlank(const std::optional<QString>& text) {
    return !text || isBlank(QStringView(*text));
}

std::optional<QDateTime> parseISO8601(QStringView s, FractionalSeconds fractional) {
    // YYYY-MM-DDTHH:MM:SS
    const auto year = digits(s, 0, 4);
    const auto month = digits(s, 5, 2);
    const auto day = digits(s, 8, 2);
    const auto hour = digits(s, 11, 2);
    const auto minute = digits(s, 14, 2);
    const auto second = digits(s, 17, 2);
    // The order matters: digits() checks the length, and once the seconds at 17 and 18 were read,
    // the text is known to hold 19 characters, so indexing the separators stays in range.
    if (!year || !month || !day || !hour || !minute || !second || s[4] != u'-' || s[7] != u'-' ||
        s[10] != u'T' || s[13] != u':' || s[16] != u':') {
        return std::nullopt;
    }
    const QDate date(*year, *month, *day);
    // A leap second such as 23:59:60 is refused too, as is a day the month lacks, such as
    // 2023-02-29.
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }

    qsizetype pos = 19;
    qint64 nanos = 0;
    bool hasFraction = false;
    if (pos < s.size() && s[pos] == u'.') {
        ++pos;
        int count = 0;
        qint64 scale = 100'000'000;
        while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
            // Nine digits fill the nanoseconds: ".123456" adds 100,000,000 + 20,000,000 and so on,
            // giving 123,456,000. Further digits are consumed but add nothing.
            if (count < 9) {
                nanos += (s[pos].unicode() - u'0') * scale;
                scale /= 10;
            }
            ++count;
            ++pos;
        }
        if (count == 0) {
            return std::nullopt;
        }
        hasFraction = true;
    }
    if ((fractional == FractionalSeconds::Forbidden && hasFraction) ||
        (fractional == FractionalSeconds::Required && !hasFraction)) {
        return std::nullopt;
    }

    int offsetSeconds = 0;
    if (pos < s.size() && s[pos] == u'Z') {
        ++pos;
    } else if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) {
        const int sign = s[pos] == u'-' ? -1 : 1;
        const auto oh = digits(s, pos + 1, 2);
        const auto om = digits(s, pos + 4, 2);
        // Both digits() calls have succeeded when s[pos + 3] is read, so the colon's place is
        // inside the text.
        if (!oh || !om || s[pos + 3] != u':' || *oh > 23 || *om > 59) {
            return std::nullopt;
        }
        offsetSeconds = sign * (*oh * 3600 + *om * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) {
        return std::nullopt;
    }

    // Built from the instant directly: a date-time in an offset zone, moved and converted, costs
    // several allocations, and large answers parse tens of thousands of these.
    constexpr qint64 kSecondsPerDay = 86'400;
    // The offset is subtracted, since local time is UTC plus offset: 10:20:30+02:00 is the instant
    // 08:20:30Z.
    const qint64 daysSinceEpoch = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    const qint64 seconds =
        daysSinceEpoch * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    // Anything finer than a millisecond is cut off, not rounded: 123,456,000 ns become 123 ms.
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanos / 1'000'000, Qt::UTC);
}

QString formatISO8601(const QDateTime& time, bool withMilliseconds) {
    const QDateTime utc = time.toUTC();
    // The quoted Z is literal text, not a zone lookup, so it is true only because the time was
    // moved to UTC first.
    return utc.toString(withMilliseconds ? u"yyyy-MM-ddTHH:mm:ss.zzz'Z'" : u"yyyy-MM-ddTHH:mm:ss'Z'");
}

QString uuidText(const QUuid& uuid, LetterCase letterCase) {
    const QString text = uuid.toString(QUuid::WithoutBraces);
    return letterCase == LetterCase::Upper ? text.toUpper() : text.toLower();
}

QString newUUIDText(LetterCase letterCase) {
    return uuidText(QUuid::createUuid(), letterCase);
}

namespace {

// Not isxdigit(): it takes an unsigned char value, and a QChar past Latin-1 has none.
bool isASCIIHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

std::optional<QUuid> parseUUID(QStringView text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenSlot ? c != u'-' : !isASCIIHexDigit(c)) {
            return std::nullopt;
        }
    }
    const QUuid uuid = QUuid::fromString(text);
    // QUuid reports a failed parse as the null UUID, so a null result counts only when the text
    // really spells out the null UUID.
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000") {
        return std::nullopt;
    }
    return uuid;
}

QString cNumber(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString cNumber(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// Arguments are appended to the output and never scanned again, so a "%d" inside an argument stays
// as it is.
QString fillPlaceholders(QStringView format, const QList<FormatArg>& args) {
    QString out;
    out.reserve(format.size() + 16);
    qsizetype nextArg = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            ++i;
            continue;
        }
        if (format[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        qsizetype j = i + 1;
        // Optional position "N$".
        qsizetype position = -1;
        {
            // Looks ahead without moving j, because the digits are a position only when "$"
            // follows. "%2$@" gives position 1; "%12d" has no "$", so "1" is taken as an unknown
            // conversion and the whole is left as written. The three-digit cap keeps n below 1000.
            qsizetype k = j;
            qsizetype n = 0;
            while (k < format.size() && format[k].isDigit() && k - j < 3) {
                n = n * 10 + (format[k++].unicode() - u'0');
            }
            if (k > j && k < format.size() && format[k] == u'$' && n > 0) {
                position = n - 1;
                j = k + 1;
            }
        }
        // Optional precision ".N".
        int precision = -1;
        // Takes one digit only: in "%.10f" the "0" then stands where the conversion should be, and
        // the placeholder is left as written.
        if (j + 1 < format.size() && format[j] == u'.' && format[j + 1].isDigit()) {
            precision = format[j + 1].unicode() - u'0';
            j += 2;
        }
        while (j < format.size() && format[j] == u'l') {
            ++j;
        }
        // The format ended before a conversion letter, as in "50%.2"; the rest is copied from the
        // percent sign on.
        if (j >= format.size()) {
            out += format.mid(i);
            break;
        }
        const QChar conversion = format[j];
        const bool known = conversion == u'@' || conversion == u's' || conversion == u'd' ||
                           conversion == u'i' || conversion == u'u' || conversion == u'f';
        const qsizetype index = position >= 0 ? position : nextArg;
        // Copied through without advancing nextArg, so an unknown placeholder does not use up the
        // argument of the next one.
        if (!known || index >= args.size()) {
            out += format.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // Only placeholders without a position advance the counter: "%2$@ %@" with the arguments a
        // and b gives "b a".
        if (position < 0) {
            ++nextArg;
        }
        const FormatArg& arg = args[index];
        if (conversion == u'f') {
            // Six decimals is what printf uses when no precision is given.
            out += argFixed(arg, precision < 0 ? 6 : precision);
        } else if (conversion == u'd' || conversion == u'i' || conversion == u'u') {
            out += argInteger(arg);
        } else {
            out += argText(arg);
        }
        i = j + 1;
    }
    return out;
}

} // namespace corvel::text
