#include "assistant/SummaryInlineHTML.h"

namespace corvel::SummaryInlineHTML {

namespace {

void appendEscaped(QString& out, QChar c) {
    if (c == QLatin1Char('&')) {
        out += QLatin1String("&amp;");
    } else if (c == QLatin1Char('<')) {
        out += QLatin1String("&lt;");
    } else if (c == QLatin1Char('>')) {
        out += QLatin1String("&gt;");
    } else {
        out += c;
    }
}

void appendEscaped(QString& out, QStringView text) {
    for (const QChar c : text) {
        appendEscaped(out, c);
    }
}

bool isMarkOrEscaped(QChar c) {
    switch (c.unicode()) {
    case u'`':
    case u'*':
    case u'[':
    case u'&':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

// Where the next mark of each kind starts at or after a position (the text's size when there is
// none). Each kind keeps the last answer and scans on from it: the searches of one render ask from
// ever later positions (a nested range is rendered before the text after it), so every kind's scan
// passes over the text once in all and an unclosed mark costs one look-up. A search from an earlier
// position than the last one scans afresh and is still right.
class MarkFinder {
public:
    explicit MarkFinder(QStringView text)
        : text_(text) {}

    QStringView text() const { return text_; }

    // The first mark at or after `from` that ends before `end`, or -1.
    qsizetype backtick(qsizetype from, qsizetype end) {
        return within(next(backtick_, from, isOne<u'`'>), end, 1);
    }
    qsizetype star(qsizetype from, qsizetype end) { return within(next(star_, from, isOne<u'*'>), end, 1); }
    qsizetype doubleStar(qsizetype from, qsizetype end) {
        return within(next(doubleStar_, from, isDoubleStar), end, 2);
    }
    qsizetype closeBracket(qsizetype from, qsizetype end) {
        return within(next(closeBracket_, from, isOne<u']'>), end, 1);
    }
    qsizetype closeParen(qsizetype from, qsizetype end) {
        return within(next(closeParen_, from, isOne<u')'>), end, 1);
    }

    // The next character from `from` on that opens a mark or needs escaping, or `end`. Each plain
    // character is passed over once.
    qsizetype nextSpecial(qsizetype from, qsizetype end) const {
        const QChar* data = text_.data();
        while (from < end && !isMarkOrEscaped(data[from])) {
            ++from;
        }
        return from;
    }

private:
    struct Cursor {
        qsizetype from = -1;
        qsizetype found = -1;
    };

    template <char16_t mark>
    static bool isOne(QStringView text, qsizetype i) {
        return text[i].unicode() == mark;
    }

    static bool isDoubleStar(QStringView text, qsizetype i) {
        return text[i] == QLatin1Char('*') && i + 1 < text.size() && text[i + 1] == QLatin1Char('*');
    }

    template <typename IsMark>
    qsizetype next(Cursor& cursor, qsizetype from, IsMark isMark) const {
        const qsizetype size = text_.size();
        if (from >= size) {
            return size;
        }
        if (cursor.from >= 0 && from >= cursor.from && from <= cursor.found) {
            return cursor.found;
        }
        qsizetype i = from;
        while (i < size && !isMark(text_, i)) {
            ++i;
        }
        cursor = {from, i};
        return i;
    }

    qsizetype within(qsizetype found, qsizetype end, qsizetype length) const {
        return found < text_.size() && found + length <= end ? found : -1;
    }

    QStringView text_;
    Cursor backtick_;
    Cursor star_;
    Cursor doubleStar_;
    Cursor closeBracket_;
    Cursor closeParen_;
};

void renderRange(MarkFinder& index, qsizetype begin, qsizetype end, QString& out) {
    const QStringView text = index.text();
    qsizetype i = begin;
    while (i < end) {
        const QChar c = text[i];
        if (c == QLatin1Char('`')) {
            if (const qsizetype close = index.backtick(i + 1, end); close >= 0) {
                out += QLatin1String("<code>");
                appendEscaped(out, text.sliced(i + 1, close - i - 1));
                out += QLatin1String("</code>");
                i = close + 1;
                continue;
            }
        }
        if (c == QLatin1Char('*') && i + 1 < end && text[i + 1] == QLatin1Char('*')) {
            if (const qsizetype close = index.doubleStar(i + 2, end); close >= 0) {
                out += QLatin1String("<strong>");
                renderRange(index, i + 2, close, out);
                out += QLatin1String("</strong>");
                i = close + 2;
                continue;
            }
        }
        if (c == QLatin1Char('*')) {
            if (const qsizetype close = index.star(i + 1, end); close >= 0) {
                out += QLatin1String("<em>");
                renderRange(index, i + 1, close, out);
                out += QLatin1String("</em>");
                i = close + 1;
                continue;
            }
        }
        if (c == QLatin1Char('[')) {
            const qsizetype bracket = index.closeBracket(i + 1, end);
            if (bracket >= 0 && bracket + 1 < end && text[bracket + 1] == QLatin1Char('(')) {
                if (const qsizetype paren = index.closeParen(bracket + 2, end); paren >= 0) {
                    const QStringView destination = text.sliced(bracket + 2, paren - bracket - 2);
                    const bool evidence =
                        destination.toString().toLower().startsWith(QLatin1String("corvel:"));
                    const bool anchor = !evidence && isSafeDestination(destination);
                    if (anchor) {
                        out += QLatin1String("<a href=\"");
                        out += escaped(destination).replace(QLatin1Char('"'), QLatin1String("&quot;"));
                        out += QLatin1String("\">");
                    }
                    renderRange(index, i + 1, bracket, out);
                    if (anchor) {
                        out += QLatin1String("</a>");
                    }
                    i = paren + 1;
                    continue;
                }
            }
        }
        if (isMarkOrEscaped(c)) {
            appendEscaped(out, c);
            ++i;
            continue;
        }
        const qsizetype plainEnd = index.nextSpecial(i, end);
        out += text.sliced(i, plainEnd - i);
        i = plainEnd;
    }
}

} // namespace

QString escaped(QStringView text) {
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

bool isSafeDestination(QStringView destination) {
    QString cleaned;
    cleaned.reserve(destination.size());
    for (const QChar c : destination) {
        if (c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            cleaned += c;
        }
    }
    qsizetype start = 0;
    while (start < cleaned.size() && cleaned[start].unicode() <= 0x20) {
        ++start;
    }
    const QStringView rest = QStringView(cleaned).sliced(start);
    // A scheme is letters, digits, "+", "-" and "." after a first letter, ended by ":" before any
    // "/", "?" or "#"; without one the destination is relative.
    qsizetype i = 0;
    while (i < rest.size()) {
        const QChar c = rest[i];
        const bool schemeChar = (c.unicode() < 0x80 && c.isLetter()) ||
                                (i > 0 && ((c.unicode() < 0x80 && c.isDigit()) || c == QLatin1Char('+') ||
                                           c == QLatin1Char('-') || c == QLatin1Char('.')));
        if (!schemeChar) {
            break;
        }
        ++i;
    }
    if (i == 0 || i >= rest.size() || rest[i] != QLatin1Char(':')) {
        // No scheme ends here; a colon later (after "/", "?", "#", or after another character) still
        // reads as a path to a browser only when something other than a scheme character comes first.
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            return true;
        }
        for (qsizetype j = 0; j < colon; ++j) {
            const QChar c = rest[j];
            if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
                return true;
            }
        }
        return false;
    }
    const QString scheme = rest.first(i).toString().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

QString render(QStringView text) {
    QString out;
    if (text.isEmpty()) {
        return out;
    }
    out.reserve(text.size() + text.size() / 4);
    renderAppending(text, out);
    return out;
}

void renderAppending(QStringView text, QString& out) {
    if (text.isEmpty()) {
        return;
    }
    MarkFinder index(text);
    renderRange(index, 0, text.size(), out);
}

} // namespace corvel::SummaryInlineHTML
