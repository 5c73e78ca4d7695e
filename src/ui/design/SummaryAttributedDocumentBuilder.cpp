/*
 * Turns the blocks of a summary into styled paragraphs of a QTextDocument, in two stages. Preparer
 * first flattens the blocks into pieces: text runs, a marker and margins, with long paragraphs cut
 * up. This stage needs neither a document nor colours. Writer then empties a document and adds
 * ranges of pieces at its end, so a caller can spread a long summary over several calls, passing
 * the ranges in order and without gaps. The build function runs both stages in one go.
 */
#include "ui/design/SummaryAttributedDocumentBuilder.h"

#include "assistant/InlineMarkdown.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/MarkdownLinkRouting.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>

namespace corvel {

namespace {

using Kind = SummaryContentBlock::Kind;
using Piece = SummaryDocumentPiece;
using Style = SummaryDocumentPiece::Style;

// Extra distance added to a line's own height, whereas kHeadingLineHeight fixes the whole height.
constexpr qreal kLineSpacing = 3;
constexpr qreal kParagraphSpacing = 18;
constexpr qreal kHeadingSpacingBefore = 10;
constexpr qreal kHeadingSpacingAfter = 6;
constexpr qreal kHeadingLineHeight = 24;
constexpr qreal kListRowSpacing = 8;
constexpr qreal kListIndent = 28;
constexpr qreal kQuoteIndent = 16;
constexpr qreal kCodeInset = 8;
constexpr qreal kCodeLineSpacing = 2;
constexpr qreal kCodeLabelSpacing = 4;
// How far back from a piece's limit a long block looks for a space to break after.
constexpr qsizetype kBreakSearch = 200;

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString withLineSeparators(QString text) {
    // One block per paragraph: line breaks inside it stay inside it.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Line breaks are replaced after parsing, so the parser still sees the real ones. One character
// stands in for one, so lengths do not change.
QList<InlineMarkdownRun> inlineRuns(const QString& text) {
    QList<InlineMarkdownRun> runs = InlineMarkdown::parse(text);
    for (InlineMarkdownRun& run : runs) {
        run.text = withLineSeparators(std::move(run.text));
    }
    return runs;
}

// Skips the Markdown parser, so asterisks or brackets in code stay as they are written.
QList<InlineMarkdownRun> plainRun(const QString& text) {
    return {InlineMarkdownRun{withLineSeparators(text), 0, QUrl()}};
}

// Where a piece holding `room` more units cuts `text` from `at`: after the last space near the
// limit, else at it, never inside a surrogate pair.
qsizetype cutAt(const QString& text, qsizetype at, qsizetype room) {
    // Needs room of at least 1 and more than `room` units left from `at`; the caller's loop
    // ensures both. For "hello world foo" with at 0 and room 10, the search goes back from index
    // 9, finds the space at 5 and returns 6. The space stays with the earlier piece, so joining
    // the pieces restores the text exactly.
    qsizetype cut = at + room;
    // A line separator counts as a space here, so code can also be cut at the end of a line.
    for (qsizetype back = cut - 1; back > at && back >= cut - kBreakSearch; --back) {
        if (text[back].isSpace()) {
            return back + 1;
        }
    }
    // Steps forward, not back, so the cut always lies beyond `at` and the caller's loop advances
    // even with room 1. The piece may then be one unit over its limit.
    if (text[cut - 1].isHighSurrogate() && cut < text.size()) {
        ++cut;
    }
    return cut;
}

// Blocks must be added in document order, because a heading's top margin depends on the bottom
// margin recorded for the paragraph before it. Taking the pieces moves them out, so that is the
// last step.
class Preparer {
public:
    QList<Piece> take() { return std::move(pieces_); }

    // The first and last flags drop the outer margins, so the document does not begin with a
    // heading's space or end with a paragraph's. A list without items adds no piece and leaves
    // previousBottom_ alone.
    void add(const SummaryContentBlock& block, bool isFirst, bool isLast) {
        switch (block.kind()) {
        case Kind::Paragraph:
            add(Style::paragraph, 0, isLast ? 0 : kParagraphSpacing, {}, inlineRuns(block.text()));
            break;
        case Kind::Heading:
            // Qt lets the larger of two touching margins win; the space before a heading comes on
            // top of the space after the block above it.
            add(Style::heading, isFirst ? 0 : kHeadingSpacingBefore + previousBottom_,
                isLast ? 0 : kHeadingSpacingAfter, {}, inlineRuns(block.text()));
            break;
        case Kind::BlockQuote:
            add(Style::quote, 0, isLast ? 0 : kParagraphSpacing, QStringLiteral("\u2503"),
                inlineRuns(block.text()));
            break;
        case Kind::BulletList: {
            QList<std::pair<QString, QString>> items;
            for (const QString& item : block.items()) {
                items.append({QStringLiteral("\u2022"), item});
            }
            addList(items, isLast);
            break;
        }
        case Kind::OrderedList: {
            QList<std::pair<QString, QString>> items;
            for (qsizetype i = 0; i < block.items().size(); ++i) {
                // Numbers come from the position in the list, starting at 1.
                items.append({QString::number(i + 1) + QLatin1Char('.'), block.items()[i]});
            }
            addList(items, isLast);
            break;
        }
        case Kind::Checklist: {
            QList<std::pair<QString, QString>> items;
            for (const SummaryChecklistItem& item : block.checklistItems()) {
                items.append(
                    {item.isChecked ? QStringLiteral("\u2611") : QStringLiteral("\u2610"), item.text});
            }
            addList(items, isLast);
            break;
        }
        case Kind::CodeBlock:
            if (block.language()) {
                add(Style::codeLabel, 0, kCodeLabelSpacing, {}, plainRun(*block.language()));
            }
            add(Style::code, 0, isLast ? 0 : kParagraphSpacing, {}, plainRun(block.text()));
            break;
        }
    }

private:
    void addList(const QList<std::pair<QString, QString>>& items, bool isLast) {
        // Three items get 8, 8 and 18 below them, or 8, 8 and 0 when the list ends the summary.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const bool lastItem = i + 1 == items.size();
            add(Style::listItem, 0, lastItem ? (isLast ? 0 : kParagraphSpacing) : kListRowSpacing,
                items[i].first, inlineRuns(items[i].second));
        }
    }

    // One paragraph, cut into pieces of at most kMaxPieceLength units: the first keeps the space
    // above and the marker, the last the space below.
    void add(Style style, qreal top, qreal bottom, QString marker, QList<InlineMarkdownRun> runs) {
        // If the limit were 10, a run of 25 letters without spaces would give pieces of 10, 10 and
        // 5, the last two marked as continuing. With a bullet, `used` starts at 2, so the first
        // piece would take 8 letters.
        constexpr qsizetype limit = SummaryAttributedDocumentBuilder::kMaxPieceLength;
        // The marker and its tab are laid out in the first piece too.
        qsizetype used = marker.isEmpty() ? 0 : marker.size() + 1;
        Piece piece{style, top, 0, false, std::move(marker), {}};
        for (InlineMarkdownRun& run : runs) {
            // Many short runs can stay under the length limit, so their number is limited as well.
            // The paragraph then goes on in a new piece without marker or top margin.
            if (piece.runs.size() >= SummaryAttributedDocumentBuilder::kMaxPieceRuns) {
                pieces_.append(std::move(piece));
                piece = Piece{style, 0, 0, true, {}, {}};
                used = 0;
            }
            qsizetype at = 0;
            while (run.text.size() - at > limit - used) {
                // A piece that is exactly full has no room left, and cutAt must not be called with
                // room 0: at the start of a run it would read before the text. The full piece is
                // just closed and the run goes on in the next one.
                if (used < limit) {
                    const qsizetype cut = cutAt(run.text, at, limit - used);
                    piece.runs.append(InlineMarkdownRun{run.text.mid(at, cut - at), run.marks, run.link});
                    at = cut;
                }
                pieces_.append(std::move(piece));
                piece = Piece{style, 0, 0, true, {}, {}};
                used = 0;
            }
            // An uncut run is moved whole, even an empty one. After a cut only the rest is copied,
            // with the same marks and link; if the cut fell at the very end, nothing is left to
            // add.
            if (at == 0) {
                used += run.text.size();
                piece.runs.append(std::move(run));
            } else if (at < run.text.size()) {
                used += run.text.size() - at;
                piece.runs.append(InlineMarkdownRun{run.text.mid(at), run.marks, run.link});
            }
        }
        // Reached even without runs, so an empty paragraph still gives one piece. Setting the
        // margin here keeps the space below out of the middle of a cut paragraph.
        piece.bottomMargin = bottom;
        pieces_.append(std::move(piece));
        previousBottom_ = bottom;
    }

    QList<Piece> pieces_;
    qreal previousBottom_ = 0;
};

QTextBlockFormat lineSpaced(qreal after) {
    QTextBlockFormat format;
    format.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    format.setBottomMargin(after);
    return format;
}

// Wrapped lines start at the indent. The negative text indent pulls the first line back by the
// same amount, for the marker, and the tab after it brings the text level with the other lines. A
// continuing piece has no marker, so its first line stays at the indent too.
QTextBlockFormat hanging(qreal indent, qreal after, bool continues) {
    QTextBlockFormat format = lineSpaced(after);
    format.setLeftMargin(indent);
    if (!continues) {
        format.setTextIndent(-indent);
        format.setTabPositions({QTextOption::Tab(indent, QTextOption::LeftTab)});
    }
    return format;
}

QTextBlockFormat blockFormat(const Piece& piece) {
    QTextBlockFormat format;
    switch (piece.style) {
    case Style::paragraph:
    case Style::codeLabel:
        format = lineSpaced(piece.bottomMargin);
        break;
    case Style::heading:
        // The fixed height keeps heading lines evenly spaced even where inline code brings in
        // another font.
        format.setLineHeight(kHeadingLineHeight, QTextBlockFormat::FixedHeight);
        format.setBottomMargin(piece.bottomMargin);
        format.setTopMargin(piece.topMargin);
        break;
    case Style::quote:
        format = hanging(kQuoteIndent, piece.bottomMargin, piece.continues);
        break;
    case Style::listItem:
        format = hanging(kListIndent, piece.bottomMargin, piece.continues);
        break;
    case Style::code:
        format.setLineHeight(kCodeLineSpacing, QTextBlockFormat::LineDistanceHeight);
        format.setBottomMargin(piece.bottomMargin);
        format.setLeftMargin(kCodeInset);
        format.setRightMargin(kCodeInset);
        break;
    }
    // Tells a paragraph cut for length from a real new one, which a copy needs in order to join
    // the parts again.
    if (piece.continues) {
        format.setProperty(SummaryAttributedDocumentBuilder::kContinuesProperty, true);
    }
    return format;
}

QTextCharFormat plain(const QFont& font, const QColor& color) {
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    return format;
}

} // namespace

// Counts the marker and its tab as well as the text, as Preparer does against the limit: a bullet
// with "Milk" is 1 + 1 + 4 = 6.
qsizetype SummaryDocumentPiece::length() const {
    qsizetype total = marker.isEmpty() ? 0 : marker.size() + 1;
    for (const InlineMarkdownRun& run : runs) {
        total += run.text.size();
    }
    return total;
}

// The result depends on the blocks alone, so the same pieces can be written again for the other
// colour scheme. A single block is both first and last and gets no outer margins.
QList<SummaryDocumentPiece>
SummaryAttributedDocumentBuilder::prepare(const QList<SummaryContentBlock>& blocks) {
    Preparer preparer;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        preparer.add(blocks[i], i == 0, i + 1 == blocks.size());
    }
    return preparer.take();
}

// Discards whatever the document held. Colours are read once here, so a change between light and
// dark needs a new Writer.
SummaryAttributedDocumentBuilder::Writer::Writer(QTextDocument& document, bool dark)
    : text_(textColor(dark))
    , body_(bodyColor(dark))
    , secondary_(secondaryColor(dark))
    , codeBackground_(SummaryAttributedDocumentBuilder::codeBackground(dark))
    , externalLink_(externalLinkColor(dark)) {
    // Without this, the document would keep an undo record of the inserted text.
    document.setUndoRedoEnabled(false);
    document.clear();
    document.setDefaultFont(bodyFont());
    cursor_ = QTextCursor(&document);
}

void SummaryAttributedDocumentBuilder::Writer::append(const QList<SummaryDocumentPiece>& pieces,
                                                      qsizetype from, qsizetype to) {
    // `to` is excluded, so the next call starts from it. Going to the end first makes each range
    // follow what is already there.
    cursor_.movePosition(QTextCursor::End);
    // Groups the range into one change, so the layout is brought up to date once at the end and
    // not after each insertion.
    cursor_.beginEditBlock();
    for (qsizetype i = from; i < to; ++i) {
        append(pieces[i]);
    }
    cursor_.endEditBlock();
}

void SummaryAttributedDocumentBuilder::Writer::append(const SummaryDocumentPiece& piece) {
    // The paragraph must exist before its text, or the marker and runs would land in the previous
    // one.
    startBlock(piece);
    if (!piece.marker.isEmpty()) {
        cursor_.insertText(piece.marker + QLatin1Char('\t'), plain(bodyFont(), secondary_));
    }
    insertRuns(piece);
}

// The document starts with one empty block: the first piece takes it over.
void SummaryAttributedDocumentBuilder::Writer::startBlock(const SummaryDocumentPiece& piece) {
    if (started_) {
        cursor_.insertBlock(blockFormat(piece));
    } else {
        cursor_.setBlockFormat(blockFormat(piece));
        started_ = true;
    }
}

// Code and its label are inserted in one fixed format each, ignoring marks and links; the other
// styles build a format for each run.
void SummaryAttributedDocumentBuilder::Writer::insertRuns(const SummaryDocumentPiece& piece) {
    switch (piece.style) {
    case Style::code: {
        QTextCharFormat code = plain(codeFont(), body_);
        code.setBackground(codeBackground_);
        for (const InlineMarkdownRun& run : piece.runs) {
            cursor_.insertText(run.text, code);
        }
        return;
    }
    case Style::codeLabel:
        for (const InlineMarkdownRun& run : piece.runs) {
            cursor_.insertText(run.text, plain(codeLanguageFont(), secondary_));
        }
        return;
    case Style::paragraph:
    case Style::heading:
    case Style::quote:
    case Style::listItem:
        break;
    }
    QFont baseFont = piece.style == Style::heading ? headingFont() : bodyFont();
    if (piece.style == Style::quote) {
        baseFont.setItalic(true);
    }
    const QColor& color =
        piece.style == Style::heading ? text_ : (piece.style == Style::quote ? secondary_ : body_);
    for (const InlineMarkdownRun& run : piece.runs) {
        QTextCharFormat format = plain(baseFont, color);
        // Code wins over strong, and strong over emphasis: a run that is both code and strong
        // looks like plain code, while strong with emphasis becomes bold italic. Strong text takes
        // the full text colour, even in a quote.
        if (run.has(InlineMarkdownRun::code)) {
            QFont mono = codeFont();
            // Inline code follows the size of the text around it. The pixel size is -1 for a font
            // set in points, hence the fallback.
            mono.setPixelSize(baseFont.pixelSize() > 0 ? baseFont.pixelSize() : 14);
            format.setFont(mono);
            format.setBackground(codeBackground_);
        } else if (run.has(InlineMarkdownRun::strong)) {
            QFont bold = baseFont;
            bold.setWeight(QFont::DemiBold);
            bold.setItalic(baseFont.italic() || run.has(InlineMarkdownRun::emphasis));
            format.setFont(bold);
            format.setForeground(text_);
        } else if (run.has(InlineMarkdownRun::emphasis)) {
            QFont italic = baseFont;
            italic.setItalic(true);
            format.setFont(italic);
        }
        // Must come after the font is set, because setFont also writes the strike-out property and
        // would undo it.
        if (run.has(InlineMarkdownRun::strikethrough)) {
            format.setFontStrikeOut(true);
        }
        // Comes last so that the link colour replaces the one chosen for strong text or a quote.
        // Internal links look like body text without an underline; the view underlines one while
        // the pointer rests on it.
        if (!run.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link.toString(QUrl::FullyEncoded));
            if (MarkdownLinkRouting::isInternal(run.link)) {
                format.setForeground(body_);
                format.setFontUnderline(false);
            } else {
                format.setForeground(externalLink_);
                format.setFontUnderline(true);
            }
        }
        cursor_.insertText(run.text, format);
    }
}

void SummaryAttributedDocumentBuilder::build(QTextDocument& document,
                                             const QList<SummaryContentBlock>& blocks, bool dark) {
    const QList<SummaryDocumentPiece> pieces = prepare(blocks);
    Writer writer(document, dark);
    writer.append(pieces, 0, pieces.size());
}

// The fonts are made on first use and kept for the life of the program, so the references stay
// valid, but a later change in the typography is not picked up.
const QFont& SummaryAttributedDocumentBuilder::bodyFont() {
    static const QFont font = textRoleFont(CorvelTextRole::lead);
    return font;
}

const QFont& SummaryAttributedDocumentBuilder::headingFont() {
    static const QFont font = textRoleFont(CorvelTextRole::documentHeading);
    return font;
}

const QFont& SummaryAttributedDocumentBuilder::codeFont() {
    static const QFont font = CorvelTypography::monospaced(12);
    return font;
}

const QFont& SummaryAttributedDocumentBuilder::codeLanguageFont() {
    static const QFont font = textRoleFont(CorvelTextRole::caption);
    return font;
}

QColor SummaryAttributedDocumentBuilder::textColor(bool dark) {
    return CorvelTheme::color(CorvelTheme::Role::text, dark);
}

QColor SummaryAttributedDocumentBuilder::bodyColor(bool dark) {
    return CorvelTheme::color(CorvelTheme::Role::textBody, dark);
}

// Half-transparent text colour, so it follows the light or dark scheme without a theme role of its
// own.
QColor SummaryAttributedDocumentBuilder::secondaryColor(bool dark) {
    return withAlpha(textColor(dark), 0.5);
}

QColor SummaryAttributedDocumentBuilder::codeBackground(bool dark) {
    return withAlpha(textColor(dark), 0.06);
}

QColor SummaryAttributedDocumentBuilder::externalLinkColor(bool dark) {
    return CorvelTheme::color(CorvelTheme::Role::accent, dark);
}

} // namespace corvel
