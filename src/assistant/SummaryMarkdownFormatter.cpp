/*
 * Turns Markdown summaries into typed blocks and renders those blocks as HTML or plain text. Input
 * first passes through a line normaliser that drops a leading "summary" title, rewrites headings
 * to one level and merges blank lines; parseBlocks then sorts each line into a BlockBuilder, which
 * closes a block when the kind of content changes. Line recognition has three layers that must
 * agree: a first-character test, a hand-written reader for ordinary lines, and a regular
 * expression for the rest. Both renderers remove evidence markers before parsing and fall back to
 * the cleaned source when they have nothing to show. Parsing state lives in locals, so a call
 * carries nothing over to the next.
 */
#include "assistant/SummaryMarkdownFormatter.h"

#include "assistant/InlineMarkdownText.h"
#include "assistant/MarkdownLines.h"
#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryInlineHTML.h"
#include "foundation/Text.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace corvel::SummaryMarkdownFormatter {

namespace {

// Compiled on the first call and then shared, as are the other patterns below. A change to a
// pattern needs the same change in the hand-written reader that mirrors it, or the answer would
// depend on which characters a line holds.
const QRegularExpression& headingExpression() {
    static const QRegularExpression expression(QStringLiteral("^(#{1,6})\\s+(.+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression& checklistExpression() {
    static const QRegularExpression expression(QStringLiteral("^[-*]\\s+\\[( |x|X)\\]\\s+(.+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Not anchored at the start: it searches for the first "]" followed by white space and text, and
// is run only on what the checklist pattern has already matched.
const QRegularExpression& checklistTextExpression() {
    static const QRegularExpression expression(QStringLiteral("\\]\\s+(.+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression& bulletExpression() {
    static const QRegularExpression expression(QStringLiteral("^[-*]\\s+(.+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Ends after the white space and does not ask for text, so the end of the match is where the item
// starts; parseOrderedItem rejects an item with nothing there.
const QRegularExpression& orderedExpression() {
    static const QRegularExpression expression(QStringLiteral("^\\d+[.)]\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// The patterns are anchored at the start, so a first character none of them accepts rules a line
// out without running them; the result is the same.
bool mayBeHeading(QStringView line) {
    return line.startsWith(QLatin1Char('#'));
}

bool mayBeBullet(QStringView line) {
    return line.startsWith(QLatin1Char('-')) || line.startsWith(QLatin1Char('*'));
}

bool mayBeOrdered(QStringView line) {
    // front() must not be called on an empty view.
    if (line.isEmpty()) {
        return false;
    }
    // A decimal digit outside the Basic Multilingual Plane starts with a high surrogate.
    return line.front().isDigit() || line.front().isHighSurrogate();
}

// The patterns' "\s": Unicode white space, and U+180E, which the pattern engine still counts as
// horizontal space.
bool isPatternSpace(QChar c) {
    return c.isSpace() || c.unicode() == 0x180E;
}

// Most lines are read by hand below, with the patterns' results: that is safe on a line without
// line breaks or lone surrogates, where "." and "$" need no thought and the engine never refuses
// the text. Any other line goes through the pattern itself.
bool isPlainLine(QStringView line) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (markdown::isNewline(c)) {
            return false;
        }
        if (c.isSurrogate()) {
            if (!c.isHighSurrogate() || i + 1 >= line.size() || !line[i + 1].isLowSurrogate()) {
                return false;
            }
            // Steps over the low half of a valid pair, which would otherwise be taken for a lone
            // surrogate on the next turn.
            ++i;
        }
    }
    return true;
}

// Returns `i` itself when no white space is there, and the line's size when the white space runs
// to the end.
qsizetype skipPatternSpaces(QStringView line, qsizetype i) {
    while (i < line.size() && isPatternSpace(line[i])) {
        ++i;
    }
    return i;
}

// "^(#{1,6})\s+(.+)$": one to six "#", white space, then anything.
bool isHeadingLine(QStringView line) {
    if (!isPlainLine(line)) {
        return headingExpression().match(line).hasMatch();
    }
    qsizetype marks = 0;
    while (marks < line.size() && line[marks] == QLatin1Char('#')) {
        ++marks;
    }
    // The size test comes before the read of line[marks] and also demands one character after the
    // white space. "# a" has one mark and size 3, so 2 < 3 holds; seven marks fail the upper
    // limit.
    return marks >= 1 && marks <= 6 && marks + 1 < line.size() && isPatternSpace(line[marks]);
}

// "^[-*]\s+\[( |x|X)\]\s+(.+)$" with the text after "\]\s" (the first "]" so followed): where
// that text starts, or nothing.
std::optional<qsizetype> checklistTextStart(QStringView line) {
    if (!isPlainLine(line)) {
        const QRegularExpressionMatch match = checklistExpression().match(line);
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        const QRegularExpressionMatch textMatch = checklistTextExpression().match(match.capturedView(0));
        if (!textMatch.hasMatch()) {
            return std::nullopt;
        }
        // The 2 skips the "]" and one white-space character, giving the same position as the
        // hand-written path; further white space is left for the caller to trim.
        return match.capturedStart(0) + textMatch.capturedStart(0) + 2;
    }
    if (line.size() < 2 || (line[0] != QLatin1Char('-') && line[0] != QLatin1Char('*')) ||
        !isPatternSpace(line[1])) {
        return std::nullopt;
    }
    const qsizetype box = skipPatternSpaces(line, 1);
    // The size test must come first, as it keeps the reads up to box + 3 in range. In "- [x] Call"
    // the box is at 2, "]" at 4 and the space at 5, so the text starts at 6.
    if (box + 4 >= line.size() || line[box] != QLatin1Char('[') || line[box + 2] != QLatin1Char(']') ||
        !isPatternSpace(line[box + 3])) {
        return std::nullopt;
    }
    const QChar mark = line[box + 1];
    if (mark != QLatin1Char(' ') && mark != QLatin1Char('x') && mark != QLatin1Char('X')) {
        return std::nullopt;
    }
    // No "]" comes before the box's, and white space and one more character follow it.
    return box + 4;
}

// "^[-*]\s+(.+)$": a marker, white space, then anything.
bool isBulletLine(QStringView line) {
    if (!isPlainLine(line)) {
        return bulletExpression().match(line).hasMatch();
    }
    // Three characters are the least that can match: marker, white space and one more. "**Bold**
    // text" fails on its second character and so stays paragraph text.
    return line.size() >= 3 && (line[0] == QLatin1Char('-') || line[0] == QLatin1Char('*')) &&
           isPatternSpace(line[1]);
}

// "^\d+[.)]\s+": where the match ends, or nothing.
std::optional<qsizetype> orderedPrefixEnd(QStringView line) {
    if (!isPlainLine(line)) {
        const QRegularExpressionMatch match = orderedExpression().match(line);
        return match.hasMatch() ? std::optional<qsizetype>(match.capturedEnd(0)) : std::nullopt;
    }
    qsizetype i = 0;
    while (i < line.size()) {
        // The line is plain here, so a high surrogate is followed by its low half and the two can
        // be joined into one code point. Such a digit takes two positions, hence the step of 2
        // below.
        const bool pair = line[i].isHighSurrogate() && i + 1 < line.size();
        const char32_t point = pair ? QChar::surrogateToUcs4(line[i], line[i + 1]) : line[i].unicode();
        if (!QChar::isDigit(point)) {
            break;
        }
        i += pair ? 2 : 1;
    }
    // No digits, or no room for a delimiter and white space, means no match; the size test guards
    // both reads. For "12) Pay" the digits end at 2, ")" is there, a space is at 3, and the result
    // is 4.
    if (i == 0 || i + 1 >= line.size() || (line[i] != QLatin1Char('.') && line[i] != QLatin1Char(')')) ||
        !isPatternSpace(line[i + 1])) {
        return std::nullopt;
    }
    return skipPatternSpaces(line, i + 1);
}

// The matched heading split at its first plain space, empty pieces left out: the second piece is
// the heading's text. Other white space after the marks does not separate.
std::optional<QString> secondPiece(QStringView matched) {
    qsizetype start = 0;
    while (start < matched.size() && matched[start] == QLatin1Char(' ')) {
        ++start;
    }
    // For "## Plan B" the first space is at 2 and the text starts at 3, giving "Plan B": later
    // spaces belong to the heading.
    const qsizetype space = matched.indexOf(QLatin1Char(' '), start);
    if (space < 0) {
        return std::nullopt;
    }
    qsizetype rest = space + 1;
    while (rest < matched.size() && matched[rest] == QLatin1Char(' ')) {
        ++rest;
    }
    if (rest >= matched.size()) {
        return std::nullopt;
    }
    return matched.mid(rest).toString();
}

// A random (version 4) identifier. Blocks need unique ids, not secret ones, and a parse of a long
// summary makes thousands: the shared generator is much cheaper than the system source.
QUuid newID() {
    quint64 words[2];
    QRandomGenerator::global()->fillRange(words);
    // The first word fills the three leading fields from separate bits: the upper 32, the next 16
    // and the lowest 16. The second word fills the eight trailing bytes.
    QUuid id(static_cast<uint>(words[0] >> 32), static_cast<ushort>(words[0] >> 16),
             static_cast<ushort>(words[0]), 0, 0, 0, 0, 0, 0, 0, 0);
    // Replaces the top four bits with the version number 4: 0xABCD becomes 0x4BCD.
    id.data3 = static_cast<ushort>((id.data3 & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) {
        id.data4[i] = static_cast<uchar>(words[1] >> (8 * i));
    }
    // Sets the top two bits to binary 10, the standard variant, and keeps the other six: 0xFF
    // becomes 0xBF. Must run after the loop, which overwrites this byte.
    id.data4[0] = static_cast<uchar>((id.data4[0] & 0x3F) | 0x80);
    return id;
}

// The pending content of a parse and the blocks made so far.
class BlockBuilder {
public:
    enum class ListKind { Bullet, Ordered, Checklist };

    // Lines come trimmed and non-empty, so joining them with spaces leaves nothing to trim.
    void addParagraphLine(QStringView line) {
        if (!paragraph_.isEmpty()) {
            paragraph_ += QLatin1Char(' ');
        }
        paragraph_ += line;
    }
    void addBullet(QString text) { bullets_.append(std::move(text)); }
    void addOrdered(QString text) { ordered_.append(std::move(text)); }
    void addChecklistItem(SummaryChecklistItem item) { checklist_.append(std::move(item)); }
    void addQuoteLine(QString line) { quote_.append(std::move(line)); }
    void addCodeLine(QString line) { code_.append(std::move(line)); }
    void openCode(std::optional<QString> language) { codeLanguage_ = std::move(language); }
    void addBlock(SummaryContentBlock block) { blocks_.append(std::move(block)); }

    // std::exchange empties the pending text as it hands it over, so a second flush adds nothing.
    // The other flushes work the same way and can be called without checking what is pending.
    void flushParagraph() {
        if (!paragraph_.isEmpty()) {
            blocks_.append(SummaryContentBlock::paragraph(std::exchange(paragraph_, {}), newID()));
        }
    }

    void flushList(ListKind kind) {
        switch (kind) {
        case ListKind::Bullet:
            if (!bullets_.isEmpty()) {
                blocks_.append(SummaryContentBlock::bulletList(std::exchange(bullets_, {}), newID()));
            }
            break;
        case ListKind::Ordered:
            if (!ordered_.isEmpty()) {
                blocks_.append(SummaryContentBlock::orderedList(std::exchange(ordered_, {}), newID()));
            }
            break;
        case ListKind::Checklist:
            if (!checklist_.isEmpty()) {
                blocks_.append(SummaryContentBlock::checklist(std::exchange(checklist_, {}), newID()));
            }
            break;
        }
    }

    // Quote lines gathered in a row become one block, with the line breaks between them kept.
    void flushQuote() {
        if (!quote_.isEmpty()) {
            blocks_.append(
                SummaryContentBlock::blockQuote(std::exchange(quote_, {}).join(QLatin1Char('\n')), newID()));
        }
    }

    void flushCodeBlock() {
        // A language alone is enough for a block, so a fence that names one but holds no lines
        // still gives an empty code block. A fence with neither gives none.
        if (!code_.isEmpty() || codeLanguage_) {
            blocks_.append(SummaryContentBlock::codeBlock(std::exchange(codeLanguage_, std::nullopt),
                                                          std::exchange(code_, {}).join(QLatin1Char('\n')),
                                                          newID()));
        }
    }

    // Leaves code out, since only a closing fence or the end of the input ends a code block.
    // parseBlocks flushes the other kinds before it adds to one, so at most one kind is pending
    // here and the order of these calls does not reorder content.
    void flushAll() {
        flushParagraph();
        flushList(ListKind::Bullet);
        flushList(ListKind::Ordered);
        flushList(ListKind::Checklist);
        flushQuote();
    }

    // Everything pending except the items of `kind`.
    void flushAllBut(ListKind kind) {
        flushParagraph();
        for (const ListKind other : {ListKind::Bullet, ListKind::Ordered, ListKind::Checklist}) {
            if (other != kind) {
                flushList(other);
            }
        }
        flushQuote();
    }

    // Keeps the quote open so that the next quote line joins it.
    void flushAllButQuote() {
        flushParagraph();
        flushList(ListKind::Bullet);
        flushList(ListKind::Ordered);
        flushList(ListKind::Checklist);
    }

    // Keeps the paragraph open so that the next plain line joins it.
    void flushAllButParagraph() {
        flushList(ListKind::Bullet);
        flushList(ListKind::Ordered);
        flushList(ListKind::Checklist);
        flushQuote();
    }

    // Hands over finished blocks only; pending content must be flushed first or it is left behind.
    QList<SummaryContentBlock> take() { return std::exchange(blocks_, {}); }

private:
    QList<SummaryContentBlock> blocks_;
    // Between lines, at most one of the paragraph, the three lists and the quote holds anything.
    // An add without the matching flush would break this and let blocks come out in the wrong
    // order.
    QString paragraph_;
    QStringList bullets_;
    QStringList ordered_;
    QList<SummaryChecklistItem> checklist_;
    QStringList quote_;
    QStringList code_;
    std::optional<QString> codeLanguage_;
};

} // namespace

// Expects a trimmed line, as do the other parse functions here. The number of marks is not
// returned, so headings of all levels look alike to callers.
std::optional<QString> parseHeadingText(QStringView trimmedLine) {
    if (!mayBeHeading(trimmedLine) || !isHeadingLine(trimmedLine)) {
        return std::nullopt;
    }
    // The pattern matches the whole line.
    const std::optional<QString> piece = secondPiece(trimmedLine);
    if (!piece) {
        return std::nullopt;
    }
    // The split only skips plain spaces, so a tab after the first space is still there: "# \tPlan"
    // gives "Plan" only after this trim.
    QString text = piece->trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// Must be tried before parseBulletItem, which accepts checklist lines too and would keep the box
// as part of the text. The item gets a fresh id, so parsing the same line twice gives items with
// different ids.
std::optional<SummaryChecklistItem> parseChecklistItem(QStringView trimmedLine) {
    if (!mayBeBullet(trimmedLine)) {
        return std::nullopt;
    }
    const std::optional<qsizetype> start = checklistTextStart(trimmedLine);
    if (!start) {
        return std::nullopt;
    }
    const bool checked = trimmedLine.contains(u"[x]") || trimmedLine.contains(u"[X]");
    QString text = trimmedLine.mid(*start).trimmed().toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return SummaryChecklistItem{newID(), std::move(text), checked};
}

std::optional<QString> parseBulletItem(QStringView trimmedLine) {
    if (!mayBeBullet(trimmedLine) || !isBulletLine(trimmedLine)) {
        return std::nullopt;
    }
    // The pattern matches the whole line: the text follows the marker and one white-space character.
    QString text = trimmedLine.mid(2).trimmed().toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// The written number is dropped: "7. Send" gives "Send", and the renderers number items from 1 by
// position.
std::optional<QString> parseOrderedItem(QStringView trimmedLine) {
    if (!mayBeOrdered(trimmedLine)) {
        return std::nullopt;
    }
    const std::optional<qsizetype> end = orderedPrefixEnd(trimmedLine);
    if (!end) {
        return std::nullopt;
    }
    QString text = trimmedLine.mid(*end).trimmed().toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

namespace {

// Calls `visit` with each line of the normalised text in order, a blank line as an empty one; the
// text itself need not be built. A blank line (or the one before a heading) is only noted and given
// with the next line: so none comes first or last, and never two in a row.
template <typename Visit>
void forEachNormalizedLine(QStringView markdown, Visit&& visit) {
    static const QString summaryWord = markdown::folded(u"summary");
    // Owns the repaired text that `markdown` is pointed at below, so it has to outlive the whole
    // line loop.
    QString valid;
    if (markdown::holdsLoneSurrogate(markdown)) {
        valid = markdown::withValidUTF16(markdown);
        markdown = valid;
    }
    bool gaveLine = false;
    bool blankPending = false;
    const auto give = [&](QStringView line) {
        // A pending blank is given only between two lines. Blanks before the first line are
        // forgotten, and blanks at the end never reach this point.
        if (gaveLine && blankPending) {
            visit(QStringView());
        }
        visit(line);
        gaveLine = true;
        blankPending = false;
    };
    markdown::forEachLine(markdown, [&](QStringView line) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            blankPending = true;
            return;
        }
        // Drops a title equal to the summary word while nothing has been given yet. gaveLine stays
        // false, so the blank after it is dropped too: "# summary", a blank and "Text" give just
        // "Text".
        if (!gaveLine && mayBeHeading(trimmed) && isHeadingLine(trimmed)) {
            const std::optional<QString> piece = secondPiece(trimmed);
            if (piece && markdown::folded(piece->trimmed()) == summaryWord) {
                return;
            }
        }
        if (const std::optional<QString> heading = parseHeadingText(trimmed)) {
            // Forces a blank line before the heading even when the source has none: "Intro" and "#
            // Plan" give "Intro", an empty line and "### Plan".
            blankPending = true;
            // The built string lives only until this call returns, so a visitor must copy what it
            // wants to keep.
            give(QString(QStringLiteral("### ") + *heading));
        } else {
            // The line is given untrimmed, because parseBlocks needs the indentation of code
            // lines.
            give(line);
        }
    });
}

} // namespace

QString normalizeForEmbedding(QStringView markdown) {
    QString out;
    out.reserve(markdown.size() + markdown.size() / 8);
    bool first = true;
    forEachNormalizedLine(markdown, [&](QStringView line) {
        // The break goes before each line except the first, so the result has none at its end.
        if (!first) {
            out += QLatin1Char('\n');
        }
        first = false;
        out += line;
    });
    return out;
}

QList<SummaryContentBlock> parseBlocks(QStringView markdown) {
    using ListKind = BlockBuilder::ListKind;
    BlockBuilder builder;
    bool insideCode = false;
    forEachNormalizedLine(markdown, [&](QStringView line) {
        const QStringView trimmed = line.trimmed();
        // Tested before anything else, inside code as well, since this is the only line that can
        // close a code block. It looks at the trimmed line, so an indented fence counts.
        if (trimmed.startsWith(QLatin1String("```"))) {
            if (insideCode) {
                builder.flushCodeBlock();
            } else {
                // What came before the fence must become blocks now, or it would end up after the
                // code block.
                builder.flushAll();
                builder.openCode(text::trimmedNonEmpty(trimmed.mid(3)));
            }
            insideCode = !insideCode;
        } else if (insideCode) {
            // Takes the untrimmed line and skips the tests below, so a line such as "- a" inside a
            // fence stays code.
            builder.addCodeLine(line.toString());
        } else if (trimmed.isEmpty()) {
            // A blank line ends whatever is open, so list items on either side of it fall into two
            // lists.
            builder.flushAll();
        } else if (std::optional<QString> heading = parseHeadingText(trimmed)) {
            builder.flushAll();
            builder.addBlock(SummaryContentBlock::heading(std::move(*heading), newID()));
        } else if (std::optional<SummaryChecklistItem> item = parseChecklistItem(trimmed)) {
            // Items of the same kind stay pending and share a block. "- a" and "- b" make one list
            // of two; "- a" and "1. b" make two lists.
            builder.flushAllBut(ListKind::Checklist);
            builder.addChecklistItem(std::move(*item));
        } else if (std::optional<QString> bullet = parseBulletItem(trimmed)) {
            builder.flushAllBut(ListKind::Bullet);
            builder.addBullet(std::move(*bullet));
        } else if (std::optional<QString> ordered = parseOrderedItem(trimmed)) {
            builder.flushAllBut(ListKind::Ordered);
            builder.addOrdered(std::move(*ordered));
        } else if (trimmed.startsWith(QLatin1Char('>')) && !trimmed.mid(1).trimmed().isEmpty()) {
            builder.flushAllButQuote();
            builder.addQuoteLine(trimmed.mid(1).trimmed().toString());
        } else {
            // An unmarked line right after a list item is not joined to the item: it closes the
            // list and starts a paragraph.
            builder.flushAllButParagraph();
            builder.addParagraphLine(trimmed);
        }
    });
    builder.flushAll();
    // A fence that is never closed still yields its lines as a code block.
    if (insideCode) {
        builder.flushCodeBlock();
    }
    return builder.take();
}

namespace {

// The inline HTML of a trimmed text between two tags; nothing at all when it renders empty and
// `skipEmpty` holds.
void appendInline(QString& out, QStringView open, QStringView text, QStringView close,
                  bool skipEmpty = false) {
    // Remembered so that the opening tag can be taken back if the content turns out empty. The
    // tags are written as they are and must be literal markup; only `text` is escaped.
    const qsizetype start = out.size();
    out += open;
    const qsizetype contentStart = out.size();
    SummaryInlineHTML::renderAppending(text.trimmed(), out);
    // Compares with the position after the opening tag, since that tag has already made the output
    // longer.
    if (skipEmpty && out.size() == contentStart) {
        out.truncate(start);
        return;
    }
    out += close;
}

void appendBlockHTML(QString& out, const SummaryContentBlock& block) {
    switch (block.kind()) {
    case SummaryContentBlock::Kind::Paragraph:
        appendInline(out, u"<p>", block.text(), u"</p>");
        return;
    case SummaryContentBlock::Kind::Heading:
        appendInline(out, u"<p><strong>", block.text(), u"</strong></p>");
        return;
    case SummaryContentBlock::Kind::BulletList:
    case SummaryContentBlock::Kind::OrderedList: {
        const bool bullets = block.kind() == SummaryContentBlock::Kind::BulletList;
        out += bullets ? u"<ul>" : u"<ol>";
        for (const QString& item : block.items()) {
            appendInline(out, u"<li>", item, u"</li>", true);
        }
        out += bullets ? u"</ul>" : u"</ol>";
        return;
    }
    case SummaryContentBlock::Kind::Checklist:
        out += u"<ul>";
        for (const SummaryChecklistItem& item : block.checklistItems()) {
            appendInline(out, item.isChecked ? u"<li>\u2713 " : u"<li>", item.text, u"</li>", true);
        }
        out += u"</ul>";
        return;
    case SummaryContentBlock::Kind::CodeBlock:
        out += u"<pre><code>";
        // Code is escaped but neither trimmed nor read for inline marks, so "*" and backticks
        // appear as written.
        out += SummaryInlineHTML::escaped(block.text());
        out += u"</code></pre>";
        return;
    case SummaryContentBlock::Kind::BlockQuote:
        appendInline(out, u"<blockquote>", block.text(), u"</blockquote>");
        return;
    }
}

// The plain text of one block after `separator`; nothing at all when the block gives none.
void appendBlockPlainText(QString& out, const SummaryContentBlock& block, QLatin1String separator) {
    const qsizetype start = out.size();
    out += separator;
    const qsizetype contentStart = out.size();
    // Breaks lines within the block only. Measuring from contentStart keeps the separator from
    // counting as a first line.
    const auto appendLine = [&](QStringView prefix, const QString& visible) {
        if (out.size() > contentStart) {
            out += QLatin1Char('\n');
        }
        out += prefix;
        out += visible;
    };
    switch (block.kind()) {
    case SummaryContentBlock::Kind::Paragraph:
    case SummaryContentBlock::Kind::Heading:
    case SummaryContentBlock::Kind::BlockQuote:
        out += InlineMarkdownText::visibleText(block.text());
        break;
    case SummaryContentBlock::Kind::CodeBlock:
        out += block.text();
        break;
    case SummaryContentBlock::Kind::BulletList:
        for (const QString& item : block.items()) {
            if (const QString text = InlineMarkdownText::visibleText(item); !text.isEmpty()) {
                appendLine(u"- ", text);
            }
        }
        break;
    case SummaryContentBlock::Kind::OrderedList:
        for (qsizetype i = 0; i < block.items().size(); ++i) {
            // The number is the item's position, and an item without visible text keeps its line,
            // so the numbers after it do not shift.
            appendLine(QString(QString::number(i + 1) + QStringLiteral(". ")),
                       InlineMarkdownText::visibleText(block.items()[i]));
        }
        break;
    case SummaryContentBlock::Kind::Checklist:
        for (const SummaryChecklistItem& item : block.checklistItems()) {
            if (const QString text = InlineMarkdownText::visibleText(item.text); !text.isEmpty()) {
                appendLine(item.isChecked ? QStringView(u"- \u2713 ") : QStringView(u"- "), text);
            }
        }
        break;
    }
    // Takes the separator back, so a block without visible text leaves no gap between its
    // neighbours.
    if (out.size() == contentStart) {
        out.truncate(start);
    }
}

} // namespace

QString htmlText(QStringView markdown) {
    const QString clean = SummaryEvidenceLink::removingRawTargetMarkers(markdown);
    const QList<SummaryContentBlock> blocks = parseBlocks(clean);
    // A text that is only "# summary" loses its title in normalising and gives no blocks; the
    // cleaned source is then rendered as inline text instead of returning nothing.
    if (blocks.isEmpty()) {
        return SummaryInlineHTML::render(clean).trimmed();
    }
    QString out;
    out.reserve(clean.size() + clean.size() / 4);
    for (const SummaryContentBlock& block : blocks) {
        appendBlockHTML(out, block);
    }
    return out;
}

QString plainText(QStringView markdown) {
    const QString clean = SummaryEvidenceLink::removingRawTargetMarkers(markdown);
    QString out;
    out.reserve(clean.size());
    for (const SummaryContentBlock& block : parseBlocks(clean)) {
        // The separator stays empty until something has been written, so the text does not begin
        // with blank lines when the first blocks show nothing.
        appendBlockPlainText(out, block, out.isEmpty() ? QLatin1String() : QLatin1String("\n\n"));
    }
    if (!out.isEmpty()) {
        return out;
    }
    // Reached when there are no blocks and also when none of them gave text, whereas htmlText
    // falls back only when there are no blocks.
    return InlineMarkdownText::visibleText(clean);
}

} // namespace corvel::SummaryMarkdownFormatter
