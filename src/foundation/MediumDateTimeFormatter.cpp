/*
 * Builds a date and a time pattern from a QLocale once, at construction, and formats each time
 * with that pair. Both patterns pass through piecesOf, which cuts them into pieces whose texts,
 * joined in order, give the pattern back. The two pattern functions can therefore drop or shorten
 * whole pieces and join the rest, without touching letters inside quoted literals.
 */
#include "foundation/MediumDateTimeFormatter.h"

#include <QList>

namespace corvel {
namespace {

// A run of one pattern letter, a quoted literal, or a run of other characters (separators).
struct PatternPiece {
    enum class Kind { field, literal, separator };
    Kind kind;
    QString text;
};

// "dddd, d MMMM yyyy" gives dddd, ", ", d, " ", MMMM, " ", yyyy. A literal keeps its quotes, so
// QLocale still reads it as a literal after joining; one without a closing quote runs to the end
// of the pattern.
QList<PatternPiece> piecesOf(const QString& pattern) {
    QList<PatternPiece> pieces;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        // Each piece takes at least one character, so the loop always advances and front() is
        // valid on a piece's text.
        qsizetype end = i + 1;
        PatternPiece::Kind kind = PatternPiece::Kind::separator;
        if (c == u'\'') {
            kind = PatternPiece::Kind::literal;
            while (end < pattern.size()) {
                if (pattern.at(end) == u'\'') {
                    // '' inside a literal is a quote; the literal goes on.
                    if (end + 1 < pattern.size() && pattern.at(end + 1) == u'\'') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else if (c.isLetter()) {
            kind = PatternPiece::Kind::field;
            while (end < pattern.size() && pattern.at(end) == c) {
                ++end;
            }
        } else {
            while (end < pattern.size() && !pattern.at(end).isLetter() && pattern.at(end) != u'\'') {
                ++end;
            }
        }
        pieces.append({kind, pattern.mid(i, end - i)});
        i = end;
    }
    return pieces;
}

// In QLocale's notation d and dd are the day of the month; only ddd and dddd name the weekday.
bool isWeekday(const PatternPiece& piece) {
    return piece.kind == PatternPiece::Kind::field && piece.text.front() == u'd' && piece.text.size() >= 3;
}

// An index outside the list gives false, so callers may ask for i - 1 and i + 1 at either end.
bool isSeparator(const QList<PatternPiece>& pieces, qsizetype index) {
    return index >= 0 && index < pieces.size() && pieces.at(index).kind == PatternPiece::Kind::separator;
}

} // namespace

MediumDateTimeFormatter::MediumDateTimeFormatter()
    : MediumDateTimeFormatter(QLocale::system(), QTimeZone::systemTimeZone()) {}

// The patterns are read from locale_, not from the moved-from parameter; this relies on locale_
// being declared before them in the class.
MediumDateTimeFormatter::MediumDateTimeFormatter(QLocale locale, QTimeZone timeZone)
    : locale_(std::move(locale))
    , timeZone_(std::move(timeZone))
    , datePattern_(mediumDatePattern(locale_.dateFormat(QLocale::LongFormat)))
    , timePattern_(shortTimePattern(locale_)) {}

MediumDateTimeFormatter MediumDateTimeFormatter::inLanguage(const AppLanguage& language, QTimeZone timeZone) {
    const std::optional<QString> code = language.languageCode();
    return {code ? QLocale(*code) : QLocale::system(), std::move(timeZone)};
}

QString MediumDateTimeFormatter::string(const QDateTime& time) const {
    // The patterns print wall-clock fields, so the instant is first moved into the formatter's
    // zone.
    const QDateTime local = time.toTimeZone(timeZone_);
    return locale_.toString(local, datePattern_) + QStringLiteral(", ") +
           locale_.toString(local, timePattern_);
}

QString MediumDateTimeFormatter::shortTimePattern(const QLocale& locale) {
    // "h:mm:ss AP" loses ":ss" and becomes "h:mm AP"; the space before AP stays.
    QList<PatternPiece> pieces = piecesOf(locale.timeFormat(QLocale::ShortFormat));
    for (qsizetype i = 0; i < pieces.size();) {
        const PatternPiece& piece = pieces.at(i);
        const bool seconds = piece.kind == PatternPiece::Kind::field &&
                             (piece.text.front() == u's' || piece.text.front() == u'z');
        if (!seconds) {
            ++i;
            continue;
        }
        // The separator before the seconds goes with them ("HH:mm:ss"); first in the pattern, the one after.
        qsizetype first = i;
        qsizetype last = i;
        if (isSeparator(pieces, i - 1)) {
            first = i - 1;
        } else if (isSeparator(pieces, i + 1)) {
            last = i + 1;
        }
        // The removal shifts the list, so piece must not be used after it; i returns to first,
        // where the next unexamined piece now stands.
        pieces.remove(first, last - first + 1);
        i = first;
    }
    QString pattern;
    for (const PatternPiece& piece : pieces) {
        pattern += piece.text;
    }
    return pattern.trimmed();
}

QString MediumDateTimeFormatter::mediumDatePattern(const QString& longPattern) {
    // "dddd, d MMMM yyyy" becomes "d MMM yyyy", and "d MMMM yyyy, dddd" becomes the same by
    // dropping the separator before the weekday.
    QList<PatternPiece> pieces = piecesOf(longPattern);
    for (qsizetype i = 0; i < pieces.size();) {
        if (!isWeekday(pieces.at(i))) {
            ++i;
            continue;
        }
        // The separator after the weekday goes with it; at the end of the pattern, the one before.
        qsizetype first = i;
        qsizetype last = i;
        if (isSeparator(pieces, i + 1) && i + 2 < pieces.size()) {
            last = i + 1;
        } else if (isSeparator(pieces, i - 1)) {
            first = i - 1;
        }
        pieces.remove(first, last - first + 1);
        i = first;
    }
    QString pattern;
    for (const PatternPiece& piece : pieces) {
        // Only the full name is shortened; a month written as M, MM or MMM stays as the locale has
        // it.
        if (piece.kind == PatternPiece::Kind::field && piece.text == QLatin1String("MMMM")) {
            pattern += QLatin1String("MMM");
        } else {
            pattern += piece.text;
        }
    }
    return pattern.trimmed();
}

} // namespace corvel
