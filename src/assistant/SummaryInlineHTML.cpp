#include "assistant/SummaryInlineHTML.h"

#include <algorithm>
#include <vector>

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

// For every position, where the next mark of each kind starts (at or after it; the text's size when
// there is none). A search for a closing mark is then one look-up, so unclosed marks cost nothing.
// A kind that does not occur keeps no table.
class MarkIndex {
public:
    explicit MarkIndex(QStringView text)
        : text_(text)
        , size_(text.size()) {
        const QChar* data = text.data();
        const auto occurs = [&](char16_t mark) { return text.contains(QChar(mark)); };
        const auto build = [&](std::vector<qsizetype>& next, auto isMark) {
            next.assign(size_t(size_ + 1), size_);
            for (qsizetype i = size_ - 1; i >= 0; --i) {
                next[size_t(i)] = isMark(i) ? i : next[size_t(i) + 1];
            }
        };
        if (occurs(u'`')) {
            build(backtick_, [&](qsizetype i) { return data[i] == QLatin1Char('`'); });
        }
        if (occurs(u'*')) {
            build(star_, [&](qsizetype i) { return data[i] == QLatin1Char('*'); });
            build(doubleStar_, [&](qsizetype i) {
                return data[i] == QLatin1Char('*') && i + 1 < size_ && data[i + 1] == QLatin1Char('*');
            });
        }
        if (occurs(u']')) {
            build(closeBracket_, [&](qsizetype i) { return data[i] == QLatin1Char(']'); });
        }
        if (occurs(u')')) {
            build(closeParen_, [&](qsizetype i) { return data[i] == QLatin1Char(')'); });
        }
    }

    QStringView text() const { return text_; }

    // The first mark at or after `from` that ends before `end`, or -1.
    qsizetype backtick(qsizetype from, qsizetype end) const { return within(backtick_, from, end, 1); }
    qsizetype star(qsizetype from, qsizetype end) const { return within(star_, from, end, 1); }
    qsizetype doubleStar(qsizetype from, qsizetype end) const { return within(doubleStar_, from, end, 2); }
    qsizetype closeBracket(qsizetype from, qsizetype end) const {
        return within(closeBracket_, from, end, 1);
    }
    qsizetype closeParen(qsizetype from, qsizetype end) const { return within(closeParen_, from, end, 1); }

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
    qsizetype within(const std::vector<qsizetype>& next, qsizetype from, qsizetype end,
                     qsizetype length) const {
        if (next.empty() || from >= size_) {
            return -1;
        }
        const qsizetype found = next[size_t(from)];
        return found + length <= end ? found : -1;
    }

    QStringView text_;
    qsizetype size_;
    std::vector<qsizetype> backtick_;
    std::vector<qsizetype> star_;
    std::vector<qsizetype> doubleStar_;
    std::vector<qsizetype> closeBracket_;
    std::vector<qsizetype> closeParen_;
};

void renderRange(const MarkIndex& index, qsizetype begin, qsizetype end, QString& out) {
    const QStringView text = index.text();
    qsizetype i = begin;
    while (i < end) {
        const QChar c = text[i];
        if (c == QLatin1Char('`')) {
            if (const qsizetype close = index.backtick(i + 1, end); close >= 0) {
                out += QLatin1String("<code>");
                out += escaped(text.sliced(i + 1, close - i - 1));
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
    for (const QChar c : text) {
        appendEscaped(out, c);
    }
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
    const MarkIndex index(text);
    renderRange(index, 0, text.size(), out);
    return out;
}

} // namespace corvel::SummaryInlineHTML
