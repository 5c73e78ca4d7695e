/*
 * Turns a text of inline Markdown into a flat list of runs, each with its marks and link. One scan
 * from left to right cuts the text into pieces and stacks the emphasis delimiters and open
 * brackets it meets. A "]" that completes a link settles the emphasis inside it at once; the end
 * of the text settles the rest. Only then are the pieces, the matched spans and the links merged
 * into runs. The readers of link tails and autolinks are also offered on their own, so other
 * callers read links by the same rules.
 */
#include "assistant/InlineMarkdown.h"

#include <QChar>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace corvel::InlineMarkdown {

namespace {

// A piece of output: plain text, or a run of "*", "_" or "~" whose characters emphasis may consume.
struct Piece {
    QString text;
    QChar delimiter; // null for text
    // Characters not yet consumed by emphasis; whatever is left at the end is printed literally.
    int count = 0;
    // The length as written. The rule of three in `processEmphasis` needs it after `count` has
    // shrunk.
    int originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
    bool code = false;
    int link = -1; // index into the links, -1 outside one
};

// Pieces strictly between two matched delimiters take a mark.
struct MarkSpan {
    // Both ends are indexes into the pieces and lie outside the span: from 2 to 5 marks pieces 3
    // and 4.
    size_t from;
    size_t to;
    InlineMarkdownRun::Mark mark;
};

// An opening bracket still waiting for its "]".
struct Bracket {
    size_t piece;       // the "[" or "![" piece
    size_t delimiterAt; // delimiters.size() when the bracket was met
    bool image = false;
    // Cleared once a later link has closed inside this bracket; its own "]" is then plain text.
    bool active = true;
};

bool isASCIIPunctuation(char32_t c) {
    // The four ranges are the ASCII printables that are neither letters, digits nor space.
    // Backslash escapes rely on this set too, so a change here alters both escaping and emphasis.
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool isUnicodeWhitespace(char32_t c) {
    // The category test also takes in the no-break space, so a delimiter beside one behaves as if
    // beside an ordinary space.
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || QChar::category(c) == QChar::Separator_Space;
}

bool isUnicodePunctuation(char32_t c) {
    if (isASCIIPunctuation(c)) {
        return true;
    }
    // Symbols outside ASCII are not punctuation here: "€" falls to the default, while "$" was
    // already accepted by the ASCII test.
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

// The code point that ends just before `i`, or a space at the start of the text.
char32_t pointBefore(QStringView text, qsizetype i) {
    if (i <= 0) {
        // The edge of the text counts as white space, which lets a delimiter open at the very
        // start; `pointAt` does the same at the end for closing.
        return U' ';
    }
    const QChar low = text[i - 1];
    if (low.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate()) {
        return QChar::surrogateToUcs4(text[i - 2], low);
    }
    // An unpaired surrogate is passed on as it stands and then counts as neither white space nor
    // punctuation.
    return low.unicode();
}

// The code point that starts at `i`, or a space at the end of the text.
char32_t pointAt(QStringView text, qsizetype i) {
    if (i >= text.size()) {
        return U' ';
    }
    const QChar high = text[i];
    if (high.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(high, text[i + 1]);
    }
    return high.unicode();
}

struct NamedReference {
    const char* name;
    char16_t character;
};

// Names are compared with case, so "&AMP;" stays as written, as does a name without a row here.
constexpr std::array<NamedReference, 14> kNamedReferences{{
    {"amp", u'&'},
    {"lt", u'<'},
    {"gt", u'>'},
    {"quot", u'"'},
    {"apos", u'\''},
    {"nbsp", u'\u00A0'},
    {"copy", u'\u00A9'},
    {"reg", u'\u00AE'},
    {"trade", u'\u2122'},
    {"hellip", u'\u2026'},
    {"mdash", u'\u2014'},
    {"ndash", u'\u2013'},
    {"laquo", u'\u00AB'},
    {"raquo", u'\u00BB'},
}};

// A character reference at `i` ("&amp;", "&#35;", "&#x1F600;"): its text and its length.
// The longest reference ("&" to ";") looked for: longer ones are never references.
constexpr qsizetype kLongestReference = 33;

// `i` must be at the "&". The returned length covers both "&" and ";", so "&lt;" gives "<" and 4.
std::optional<std::pair<QString, qsizetype>> characterReference(QStringView text, qsizetype i) {
    // Only the next few characters can hold its ";": a search to the end of the text for every "&"
    // would make a text of many "&" quadratic.
    const qsizetype window = std::min(kLongestReference, text.size() - i - 1);
    // When "&" is the last character the window is 0, and the empty view simply holds no ";".
    const qsizetype found = text.sliced(i + 1, window).indexOf(QLatin1Char(';'));
    if (found < 0) {
        return std::nullopt;
    }
    const qsizetype semicolon = i + 1 + found;
    const QStringView body = text.sliced(i + 1, semicolon - i - 1);
    if (body.startsWith(QLatin1Char('#'))) {
        const bool hex = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
        const QStringView digits = body.sliced(hex ? 2 : 1);
        // The limits on digits also keep the sum below from overflowing: seven decimal digits
        // reach at most 9999999, six hexadecimal ones 0xFFFFFF. An empty "&#;" or "&#x;" is
        // refused as well.
        if (digits.isEmpty() || digits.size() > (hex ? 6 : 7)) {
            return std::nullopt;
        }
        char32_t value = 0;
        for (const QChar c : digits) {
            const int digit = hex ? QStringView(&c, 1).toInt(nullptr, 16) : c.digitValue();
            const bool valid = c.unicode() < 0x80 && (hex ? c.isLetterOrNumber() : c.isDigit());
            // `toInt` gives 0 for a character that is no hexadecimal digit, so the number alone
            // could not reject "g"; the explicit list does. The ASCII test refuses digits of other
            // scripts, which `digitValue` would accept.
            if (!valid || digit < 0 || (hex && !QStringLiteral("0123456789abcdefABCDEF").contains(c))) {
                return std::nullopt;
            }
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        }
        // Zero, surrogates and values past the last code point still count as references, but give
        // the replacement character: "&#0;" is consumed and shows U+FFFD.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            value = 0xFFFD;
        }
        return std::pair{QString::fromUcs4(&value, 1), semicolon + 1 - i};
    }
    for (const NamedReference& reference : kNamedReferences) {
        if (body == QLatin1String(reference.name)) {
            return std::pair{QString(QChar(reference.character)), semicolon + 1 - i};
        }
    }
    return std::nullopt;
}

// `length` includes both angle brackets, so adding it to the start lands just after the ">".
struct Autolink {
    QString text; // the address as written
    QString destination;
    qsizetype length;
};

// An autolink at `i` ("<https://x>", "<a@b.c>"): its address, where it leads and its length.
std::optional<Autolink> autolink(QStringView text, qsizetype i) {
    // No autolink holds white space, a control character or "<", so the search for its ">" ends at the
    // first of those: every "<" of a text is looked past at most once.
    qsizetype close = i + 1;
    while (close < text.size() && text[close] != QLatin1Char('>')) {
        if (text[close].unicode() <= 0x20 || text[close] == QLatin1Char('<')) {
            return std::nullopt;
        }
        ++close;
    }
    if (close >= text.size()) {
        return std::nullopt;
    }
    const QStringView inside = text.sliced(i + 1, close - i - 1);
    qsizetype scheme = 0;
    // A scheme starts with an ASCII letter; digits, "+", "." and "-" are accepted only after it.
    while (scheme < inside.size() && inside[scheme].unicode() < 0x80 &&
           (inside[scheme].isLetter() ||
            (scheme > 0 && (inside[scheme].isDigit() || inside[scheme] == QLatin1Char('+') ||
                            inside[scheme] == QLatin1Char('.') || inside[scheme] == QLatin1Char('-'))))) {
        ++scheme;
    }
    if (scheme < 2 || scheme > 32 || scheme >= inside.size() || inside[scheme] != QLatin1Char(':')) {
        // Without a scheme it may still be an e-mail autolink ("<a@b.c>").
        static const QRegularExpression email(
            QStringLiteral("^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
                           "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*\\z"));
        if (!email.match(inside).hasMatch()) {
            return std::nullopt;
        }
        // The shown text stays the bare address; only the destination gains "mailto:".
        return Autolink{inside.toString(), QStringLiteral("mailto:") + inside, close + 1 - i};
    }
    for (const QChar c : inside) {
        if (c.unicode() <= 0x20 || c == QLatin1Char('<')) {
            return std::nullopt;
        }
    }
    return Autolink{inside.toString(), inside.toString(), close + 1 - i};
}

// A destination with its backslash escapes and character references resolved.
QString unescaped(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // The escape is tested before the reference, so "\&amp;" gives the literal "&amp;": the
        // "&" is copied and skipped, and "amp;" follows as text. A backslash before anything but
        // ASCII punctuation is kept.
        if (c == QLatin1Char('\\') && i + 1 < text.size() && isASCIIPunctuation(text[i + 1].unicode())) {
            out += text[i + 1];
            i += 2;
        } else if (c == QLatin1Char('&')) {
            if (const auto reference = characterReference(text, i)) {
                out += reference->first;
                i += reference->second;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// What a link's destination leads to, once for every way a link is read.
QUrl linkOf(const QString& destination) {
    // An empty destination gives the same value as no link, so "[a]()" ends up as an unlinked "a".
    return destination.isEmpty() ? QUrl() : QUrl(destination, QUrl::TolerantMode);
}

// `length` runs from the "(" through the closing ")". A title is checked for form but not kept.
struct LinkTail {
    qsizetype length;
    QString destination;
};

constexpr int kDeepestDestinationParentheses = 32;

// An inline link's "(destination "title")" starting at `i`: its length and destination, or nothing.
std::optional<LinkTail> inlineLinkTail(QStringView text, qsizetype i) {
    const qsizetype n = text.size();
    // `i` may equal the size of the text, as it does after a "]" that ends it.
    if (i >= n || text[i] != QLatin1Char('(')) {
        return std::nullopt;
    }
    qsizetype p = i + 1;
    // Passes spaces, tabs and at most one line break per call; a second line break is left at `p`.
    const auto skipBlanks = [&] {
        bool newline = false;
        while (p < n) {
            const QChar c = text[p];
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                ++p;
            } else if (c == QLatin1Char('\n') && !newline) {
                newline = true;
                ++p;
            } else {
                break;
            }
        }
    };
    skipBlanks();
    // Destination.
    QStringView destination;
    // The "<...>" form may hold spaces and unbalanced parentheses, or nothing at all, but no line
    // break and no unescaped "<".
    if (p < n && text[p] == QLatin1Char('<')) {
        ++p;
        const qsizetype start = p;
        while (p < n && text[p] != QLatin1Char('>')) {
            if (text[p] == QLatin1Char('\n') || text[p] == QLatin1Char('<')) {
                return std::nullopt;
            }
            // Stepping over both characters of an escape keeps "\>" from ending the destination.
            p += text[p] == QLatin1Char('\\') && p + 1 < n && isASCIIPunctuation(text[p + 1].unicode()) ? 2
                                                                                                        : 1;
        }
        if (p >= n) {
            return std::nullopt;
        }
        destination = text.sliced(start, p - start);
        ++p;
    } else {
        const qsizetype start = p;
        int depth = 0;
        while (p < n) {
            const QChar c = text[p];
            // A blank or control character ends a bare destination; what follows must then be a
            // title or the closing ")".
            if (c.unicode() <= 0x20 || c.unicode() == 0x7F) {
                break;
            }
            // Escaped parentheses are skipped here, so they do not count towards the depth.
            if (c == QLatin1Char('\\') && p + 1 < n && isASCIIPunctuation(text[p + 1].unicode())) {
                p += 2;
                continue;
            }
            if (c == QLatin1Char('(')) {
                // Nesting is bounded, so a text of many unclosed "(" cannot make every tail before
                // them read to its end.
                if (++depth > kDeepestDestinationParentheses) {
                    return std::nullopt;
                }
            } else if (c == QLatin1Char(')')) {
                // At depth 0 this ")" closes the tail itself and stays unread. In "(a(b)c)" the
                // depth goes to 1 and back to 0, the last ")" stops the loop, the destination is
                // "a(b)c" and the tail's length is 7.
                if (depth == 0) {
                    break;
                }
                --depth;
            }
            ++p;
        }
        // A parenthesis left open, as in "(a(b)", makes the whole tail invalid and not just the
        // destination.
        if (depth != 0) {
            return std::nullopt;
        }
        destination = text.sliced(start, p - start);
    }
    // Compared with `p` after the blanks to see whether there were any. In `(<a>"t")` there are
    // none, so the quote is no title and the check for ")" refuses the tail.
    const qsizetype beforeTitle = p;
    skipBlanks();
    // Title, which needs blanks before it.
    if (p < n && p > beforeTitle &&
        (text[p] == QLatin1Char('"') || text[p] == QLatin1Char('\'') || text[p] == QLatin1Char('('))) {
        const QChar closing = text[p] == QLatin1Char('(') ? QLatin1Char(')') : text[p];
        const QChar opening = text[p];
        ++p;
        while (p < n && text[p] != closing) {
            // A title in parentheses may not hold another unescaped "(", unlike a bare
            // destination, where they nest.
            if (opening == QLatin1Char('(') && text[p] == QLatin1Char('(')) {
                return std::nullopt;
            }
            p += text[p] == QLatin1Char('\\') && p + 1 < n && isASCIIPunctuation(text[p + 1].unicode()) ? 2
                                                                                                        : 1;
        }
        if (p >= n) {
            return std::nullopt;
        }
        ++p;
        skipBlanks();
    }
    // Anything left before the ")" refuses the tail: in "(a b)" the "b" is neither a title nor the
    // end.
    if (p >= n || text[p] != QLatin1Char(')')) {
        return std::nullopt;
    }
    // Resolved only now, after the limits are found, so an escaped or referenced ")" cannot end
    // the destination early.
    return LinkTail{p + 1 - i, unescaped(destination)};
}

// Holds the state of one parse and is meant for a single `run`, since nothing is reset. Pieces are
// only added or emptied, never removed, because delimiters, brackets and spans refer to them by
// index.
class Parser {
public:
    explicit Parser(QStringView text)
        : text_(text) {}

    QList<InlineMarkdownRun> run() {
        const qsizetype n = text_.size();
        qsizetype i = 0;
        // Each branch moves `i` forward by at least one character, or the loop would not end.
        while (i < n) {
            const QChar c = text_[i];
            if (c == QLatin1Char('\\')) {
                if (i + 1 < n && isASCIIPunctuation(text_[i + 1].unicode())) {
                    // An escaped character becomes text and never reaches the delimiter or bracket
                    // stacks, so "\*" cannot emphasise.
                    appendText(QString(text_[i + 1]));
                    i += 2;
                } else if (i + 1 < n && text_[i + 1] == QLatin1Char('\n')) {
                    appendText(QStringLiteral("\n"));
                    i += 2;
                } else {
                    appendText(QString(c));
                    ++i;
                }
            } else if (c == QLatin1Char('`')) {
                i = codeSpan(i);
            } else if (c == QLatin1Char('&')) {
                if (const auto reference = characterReference(text_, i)) {
                    // The result is text too: "&#42;" shows a "*" that takes no part in emphasis.
                    appendText(reference->first);
                    i += reference->second;
                } else {
                    appendText(QString(c));
                    ++i;
                }
            } else if (c == QLatin1Char('<')) {
                if (const auto link = autolink(text_, i)) {
                    appendText(link->text);
                    // `appendText` has just added exactly one piece, so the last piece is the
                    // address.
                    pieces_.back().link = addLink(link->destination);
                    i += link->length;
                } else {
                    appendText(QString(c));
                    ++i;
                }
            } else if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
                i = delimiterRun(i);
            } else if (c == QLatin1Char('[')) {
                // Both sizes are taken before the append: the first is the index the "[" is about
                // to get, the second marks where the delimiters inside the bracket will begin.
                brackets_.push_back({pieces_.size(), delimiters_.size(), false, true});
                appendText(QStringLiteral("["));
                ++i;
            } else if (c == QLatin1Char('!') && i + 1 < n && text_[i + 1] == QLatin1Char('[')) {
                brackets_.push_back({pieces_.size(), delimiters_.size(), true, true});
                appendText(QStringLiteral("!["));
                i += 2;
            } else if (c == QLatin1Char(']')) {
                i = closeBracket(i);
            } else {
                // Plain characters up to the next one that may start a mark; at least this one.
                const qsizetype start = i;
                ++i;
                while (i < n && !isSpecial(text_[i])) {
                    ++i;
                }
                appendText(text_.sliced(start, i - start).toString());
            }
        }
        // Settles what no link has settled. Delimiters inside finished links have already left the
        // stack.
        processEmphasis(0);
        return runs();
    }

private:
    // Must name each character that `run` tests for. One left out would be swallowed by the plain
    // text before it and never be seen as a mark.
    static bool isSpecial(QChar c) {
        switch (c.unicode()) {
        case u'\\':
        case u'`':
        case u'&':
        case u'<':
        case u'*':
        case u'_':
        case u'~':
        case u'[':
        case u'!':
        case u']':
            return true;
        default:
            return false;
        }
    }

    void appendText(QString text) {
        Piece piece;
        piece.text = std::move(text);
        pieces_.push_back(std::move(piece));
    }

    // Takes `i` at the first backtick and returns where the scan goes on. The content is copied
    // raw, so backslashes, references and delimiters inside code keep no special meaning.
    qsizetype codeSpan(qsizetype i) {
        const qsizetype n = text_.size();
        qsizetype runEnd = i;
        while (runEnd < n && text_[runEnd] == QLatin1Char('`')) {
            ++runEnd;
        }
        const qsizetype length = runEnd - i;
        const std::optional<qsizetype> close = backtickRunAfter(length, runEnd);
        if (!close) {
            // Without a partner the whole run becomes text. Returning after just one backtick
            // would let the rest of the run be tried as a shorter opener.
            appendText(text_.sliced(i, length).toString());
            return runEnd;
        }
        QString content = text_.sliced(runEnd, *close - runEnd).toString();
        content.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const bool allSpaces = content.count(QLatin1Char(' ')) == content.size();
        // One space is dropped at each end, so that code can begin or end with a backtick: "`` `a`
        // ``" gives "`a`". Content of spaces only is left as it is.
        if (content.size() >= 2 && !allSpaces && content.front() == QLatin1Char(' ') &&
            content.back() == QLatin1Char(' ')) {
            content = content.sliced(1, content.size() - 2);
        }
        appendText(content);
        pieces_.back().code = true;
        return *close + length;
    }

    // Where the first whole run of exactly `length` backticks at or after `from` starts. The runs of
    // the text are listed once, by length and start, so runs of many lengths that never close do not
    // each read the text to its end.
    std::optional<qsizetype> backtickRunAfter(qsizetype length, qsizetype from) {
        if (!backtickRunsListed_) {
            backtickRunsListed_ = true;
            const qsizetype n = text_.size();
            for (qsizetype p = 0; p < n;) {
                if (text_[p] != QLatin1Char('`')) {
                    ++p;
                    continue;
                }
                qsizetype end = p;
                while (end < n && text_[end] == QLatin1Char('`')) {
                    ++end;
                }
                // Length comes first in the pair, so after sorting, the runs of one length stand
                // together in order of their start.
                backtickRuns_.emplace_back(end - p, p);
                p = end;
            }
            std::sort(backtickRuns_.begin(), backtickRuns_.end());
        }
        const auto found =
            std::lower_bound(backtickRuns_.begin(), backtickRuns_.end(), std::pair{length, from});
        // The search lands on the next longer length when no run of this one is left. With (1,0),
        // (1,4) and (2,7), asking for length 1 from 1 finds 4, while from 5 it lands on (2,7) and
        // gives nothing.
        if (found == backtickRuns_.end() || found->first != length) {
            return std::nullopt;
        }
        return found->second;
    }

    // Turns the whole run of one character into a single piece and decides from its two neighbours
    // whether it may open or close emphasis.
    qsizetype delimiterRun(qsizetype i) {
        const QChar c = text_[i];
        qsizetype end = i;
        while (end < text_.size() && text_[end] == c) {
            ++end;
        }
        const char32_t before = pointBefore(text_, i);
        const char32_t after = pointAt(text_, end);
        const bool beforeSpace = isUnicodeWhitespace(before);
        const bool afterSpace = isUnicodeWhitespace(after);
        const bool beforePunct = isUnicodePunctuation(before);
        const bool afterPunct = isUnicodePunctuation(after);
        // A run can open when text follows it directly, and close when text precedes it directly.
        // Next to punctuation it also needs a blank or punctuation on the other side. Inside a
        // word, as in "a*b", both hold.
        const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
        if (c == QLatin1Char('~') && end - i > 2) {
            // Three or more tildes strike nothing through.
            appendText(text_.sliced(i, end - i).toString());
            return end;
        }
        Piece piece;
        piece.delimiter = c;
        piece.count = piece.originalCount = static_cast<int>(end - i);
        if (c == QLatin1Char('*') || c == QLatin1Char('~')) {
            piece.canOpen = left;
            piece.canClose = right;
        } else {
            // "_" is stricter within words: in "snake_case" the run has letters on both sides, so
            // it can neither open nor close and stays literal.
            piece.canOpen = left && (!right || beforePunct);
            piece.canClose = right && (!left || afterPunct);
        }
        // Recorded before the push, when the size is still the index the piece will get.
        delimiters_.push_back(pieces_.size());
        pieces_.push_back(std::move(piece));
        return end;
    }

    qsizetype closeBracket(qsizetype i) {
        if (brackets_.empty()) {
            appendText(QStringLiteral("]"));
            return i + 1;
        }
        // A copy, because the entry is popped below while its fields are still needed.
        const Bracket opener = brackets_.back();
        if (!opener.active) {
            // In "[a [b](u) c](v)" the inner link has made the outer "[" inactive, so "](v)" stays
            // text. The bracket is still popped, to keep later "]" paired with the right opener.
            brackets_.pop_back();
            appendText(QStringLiteral("]"));
            return i + 1;
        }
        const std::optional<LinkTail> tail = inlineLinkTail(text_, i + 1);
        if (!tail) {
            // The "[" piece keeps its text, and delimiters since then stay on the stack, so
            // emphasis may still reach across brackets that form no link.
            brackets_.pop_back();
            appendText(QStringLiteral("]"));
            return i + 1;
        }
        // Must come before the scan moves on: it removes the inner delimiters, so none can pair
        // with one outside. In "*a [b*](u)" both "*" stay literal.
        processEmphasis(opener.delimiterAt);
        // Emptied instead of erased, to keep the indexes of later pieces valid; `runs` drops empty
        // pieces.
        pieces_[opener.piece].text.clear();
        brackets_.pop_back();
        // An image leaves its alternative text as ordinary pieces, and its destination is not
        // kept. Brackets before it stay active, so "[![a](i)](u)" gives "a" linked to u.
        if (!opener.image) {
            // Links never nest, so each piece is given a link at most once.
            const int link = addLink(tail->destination);
            for (size_t k = opener.piece; k < pieces_.size(); ++k) {
                pieces_[k].link = link;
            }
            // Back to the first link bracket already made inactive: every one before it was made
            // inactive with it, so each bracket is visited once.
            for (auto earlier = brackets_.rbegin(); earlier != brackets_.rend(); ++earlier) {
                // Image brackets are passed over and stay active, since an image's text may hold a
                // link.
                if (earlier->image) {
                    continue;
                }
                if (!earlier->active) {
                    break;
                }
                earlier->active = false;
            }
        }
        return i + 1 + tail->length;
    }

    // CommonMark's emphasis matching over the delimiters from `bottom` on; they are all consumed.
    void processEmphasis(size_t bottom) {
        // The lowest stack index still worth searching for an opener, per delimiter kind, closer
        // length mod 3 and whether the closer can open: a failed search need not be repeated.
        std::array<std::array<std::array<size_t, 2>, 3>, 3> openersBottom{};
        // `bottom` never exceeds the size: an inner bracket cuts the list back to its own mark,
        // which is not below that of the bracket around it. From here on, positions such as
        // `current` and `limit` index this copy, not `delimiters_`.
        std::vector<size_t> stack(delimiters_.begin() + static_cast<std::ptrdiff_t>(bottom),
                                  delimiters_.end());
        // Once cut off, these delimiters are unseen by later calls, whether or not they found a
        // partner.
        delimiters_.resize(bottom);
        size_t current = 0;
        while (current < stack.size()) {
            // The reference stays valid through the loop because nothing here adds pieces.
            Piece& closer = pieces_[stack[current]];
            if (!closer.canClose || closer.count == 0) {
                ++current;
                continue;
            }
            const bool tilde = closer.delimiter == QLatin1Char('~');
            const int kind = closer.delimiter == QLatin1Char('*') ? 0 : (tilde ? 2 : 1);
            // A reference, so that a failed search below can raise the bound for closers of the
            // same class.
            size_t& limit = openersBottom[kind][closer.originalCount % 3][closer.canOpen ? 1 : 0];
            std::optional<size_t> found;
            // Searches from the nearest delimiter down to and including `limit`. Comparing before
            // decrementing keeps the unsigned index from wrapping at 0.
            for (size_t j = current; j-- > limit;) {
                const Piece& opener = pieces_[stack[j]];
                if (opener.delimiter != closer.delimiter || !opener.canOpen || opener.count == 0) {
                    continue;
                }
                if (tilde) {
                    // Strikethrough pairs only runs of one length.
                    if (opener.count != closer.count) {
                        continue;
                    }
                    found = j;
                    break;
                }
                // The rule of three: if either side could both open and close, lengths adding up
                // to a multiple of 3 do not pair unless both are multiples. In "*foo**bar*" the
                // "**" cannot close the first "*" (1 + 2 = 3), so the last "*" does, and
                // "foo**bar" is emphasised whole.
                const bool oddMatch = (opener.canClose || closer.canOpen) &&
                                      (opener.originalCount + closer.originalCount) % 3 == 0 &&
                                      !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0);
                if (oddMatch) {
                    continue;
                }
                found = j;
                break;
            }
            if (!found) {
                // The bound is this position and not the next, since this delimiter may itself
                // open for a later closer.
                limit = current;
                if (!closer.canOpen) {
                    closer.canClose = false;
                }
                ++current;
                continue;
            }
            Piece& opener = pieces_[stack[*found]];
            // Two characters make strong, one makes emphasis. "***a***" first uses 2 and 2 for
            // strong, then the remaining 1 and 1 for emphasis over the same pieces.
            const int used = tilde ? closer.count : (opener.count >= 2 && closer.count >= 2 ? 2 : 1);
            opener.count -= used;
            closer.count -= used;
            spans_.push_back({stack[*found], stack[current],
                              tilde ? InlineMarkdownRun::strikethrough
                                    : (used == 2 ? InlineMarkdownRun::strong : InlineMarkdownRun::emphasis)});
            // Delimiters between the pair can no longer match anything.
            for (size_t k = *found + 1; k < current; ++k) {
                // This keeps spans from crossing: they either nest or lie apart.
                pieces_[stack[k]].canOpen = false;
                pieces_[stack[k]].canClose = false;
            }
            // A closer with characters left stays current and looks for another opener. An
            // opener's leftovers stay on the stack for later closers.
            if (closer.count == 0) {
                ++current;
            }
        }
    }

    int addLink(const QString& destination) {
        links_.push_back(linkOf(destination));
        return static_cast<int>(links_.size() - 1);
    }

    // Marks come from spans by counting, per mark, the spans open at each piece.
    QList<InlineMarkdownRun> runs() const {
        // The order must match the indexes 0, 1 and 2 picked for `m` below, or marks would be
        // swapped.
        constexpr std::array<InlineMarkdownRun::Mark, 3> kSpanMarks{
            InlineMarkdownRun::strong, InlineMarkdownRun::emphasis, InlineMarkdownRun::strikethrough};
        std::array<std::vector<int>, 3> open;
        for (std::vector<int>& counts : open) {
            counts.assign(pieces_.size() + 1, 0);
        }
        for (const MarkSpan& span : spans_) {
            const size_t m = span.mark == InlineMarkdownRun::strong     ? 0
                             : span.mark == InlineMarkdownRun::emphasis ? 1
                                                                        : 2;
            // A span from 0 to 4 adds 1 at piece 1 and takes it back at piece 4, so the running
            // sum covers pieces 1 to 3 and leaves out both delimiters.
            open[m][span.from + 1] += 1;
            open[m][span.to] -= 1;
        }
        std::array<int, 3> depth{};
        QList<InlineMarkdownRun> out;
        for (size_t k = 0; k < pieces_.size(); ++k) {
            const Piece& piece = pieces_[k];
            std::uint8_t marks = piece.code ? InlineMarkdownRun::code : 0;
            for (size_t m = 0; m < kSpanMarks.size(); ++m) {
                // Has to happen before empty pieces are skipped: a span often ends at a fully
                // consumed delimiter, and missing its decrement would carry the mark on. A count,
                // not a flag, keeps the outer mark when a nested span of the same kind ends.
                depth[m] += open[m][k];
                if (depth[m] > 0) {
                    marks |= kSpanMarks[m];
                }
            }
            // Delimiter characters that found no partner come back as literal text; with a count
            // of 0 the text is empty.
            QString text = piece.delimiter.isNull() ? piece.text : QString(piece.count, piece.delimiter);
            if (text.isEmpty()) {
                continue;
            }
            const QUrl link = piece.link >= 0 ? links_[static_cast<size_t>(piece.link)] : QUrl();
            // Neighbours alike in marks and link are joined, so the three pieces of "a\*b" give
            // one run "a*b". Links are compared by URL, so two adjacent links to one address also
            // become a single run.
            if (!out.isEmpty() && out.back().marks == marks && out.back().link == link) {
                out.back().text += text;
            } else {
                out.append({std::move(text), marks, link});
            }
        }
        return out;
    }

    // A view: the caller's text must stay alive while the parser works.
    QStringView text_;
    std::vector<Piece> pieces_;
    std::vector<MarkSpan> spans_;
    std::vector<QUrl> links_;
    std::vector<size_t> delimiters_; // indexes into pieces_
    // The innermost open bracket is last, so a "]" looks only at the end.
    std::vector<Bracket> brackets_;
    // Every whole run of backticks as (length, start), sorted; listed on the first code span.
    std::vector<std::pair<qsizetype, qsizetype>> backtickRuns_;
    bool backtickRunsListed_ = false;
};

} // namespace

QList<InlineMarkdownRun> parse(QStringView text) {
    return Parser(text).run();
}

std::optional<InlineMarkdownLinkSource> linkTailAt(QStringView text, qsizetype at) {
    // Only a negative position needs refusing here; `inlineLinkTail` itself handles one at or past
    // the end, or not at a "(".
    if (at < 0) {
        return std::nullopt;
    }
    const std::optional<LinkTail> tail = inlineLinkTail(text, at);
    if (!tail) {
        return std::nullopt;
    }
    return InlineMarkdownLinkSource{tail->length, linkOf(tail->destination)};
}

std::optional<InlineMarkdownLinkSource> autolinkAt(QStringView text, qsizetype at) {
    // `autolink` takes the "<" at its position for granted, so it is checked here, as `run` does
    // before its own call.
    if (at < 0 || at >= text.size() || text[at] != QLatin1Char('<')) {
        return std::nullopt;
    }
    const std::optional<Autolink> link = autolink(text, at);
    if (!link) {
        return std::nullopt;
    }
    return InlineMarkdownLinkSource{link->length, linkOf(link->destination)};
}

} // namespace corvel::InlineMarkdown
