#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace corvel::markdown {

// The characters that end a line in note and summary text: line feed, vertical tab, form feed,
// carriage return, next line, line separator and paragraph separator.
inline bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    if (u > 0x0D && u < 0x85)
        return false; // the common case, decided in one comparison pair
    return u >= 0x0A && (u <= 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029);
}

// Splits at every newline character, each ending a line: "a\r\nb" gives "a", "" and "b". A lone
// surrogate becomes U+FFFD, as in any decoded text: the pattern engine finds no match at all in a
// line that holds one, which would let a marker or a heading through unseen.
QStringList splitLines(QStringView text);

// Calls `visit` with each line of the text, a view into it, split as splitLines splits but with lone
// surrogates left as they are: for a text already valid, or a caller that only looks for characters
// of its own. Nothing is copied.
template <typename Visit>
void forEachLine(QStringView text, Visit&& visit) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text[i])) {
            visit(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    visit(text.sliced(start));
}

// True when the text holds a surrogate without its partner.
bool holdsLoneSurrogate(QStringView text);

// The text with every lone surrogate replaced by U+FFFD.
QString withValidUTF16(QStringView text);

// Replaces every run of white space (line breaks included) with one space and trims the result.
QString collapsedWhitespace(QStringView text);

// Case and diacritic folding for comparisons: canonical decomposition, non-spacing marks dropped,
// then Unicode case folding.
QString folded(QStringView text);

} // namespace corvel::markdown
