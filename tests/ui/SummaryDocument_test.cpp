/*
 * Follows a summary from Markdown to the screen and the clipboard. The formatter parses text into
 * blocks, the builder cuts these into pieces and writes them into a QTextDocument, and the view
 * shows that document and handles hover, clicks, keys, copying, look changes and new widths. The
 * first tests examine pieces and documents directly; the later ones use a view in a shown window.
 * Large summaries are written over several event loop turns, so tests wait for isComplete before
 * they judge the whole.
 */
#include "DesignTestSupport.h"
#include "RecordingURLOpener.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/SelectableSummaryTextView.h"
#include "ui/design/SummaryAttributedDocumentBuilder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>

using namespace corvel;
using corvel::test::Host;
using corvel::test::RecordingURLOpener;
using Builder = SummaryAttributedDocumentBuilder;
using Block = SummaryContentBlock;

namespace {

// Runs the real parser, so cases built this way also depend on its Markdown rules; cases that
// construct blocks directly do not.
QList<Block> parsed(const char* markdown) {
    return SummaryMarkdownFormatter::parseBlocks(QString::fromUtf8(markdown));
}

// Each text block as "text | after before | left indent | tab | line height", tabs and line
// separators shown as "\t" and "\n".
QStringList describe(const QTextDocument& document) {
    QStringList out;
    // A QTextDocument has at least one block even when empty, which is why the case without
    // content still expects one line.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat f = block.blockFormat();
        QString text = block.text();
        text.replace(QLatin1Char('\t'), QLatin1String("\\t"))
            .replace(QChar::LineSeparator, QLatin1String("\\n"));
        const QString tab = f.tabPositions().isEmpty() ? QStringLiteral("-")
                                                       : QString::number(f.tabPositions().front().position);
        // Any height type other than FixedHeight is printed with a plus, so an untouched block
        // format reads as +0.
        const QString height = f.lineHeightType() == QTextBlockFormat::FixedHeight
                                   ? QStringLiteral("fixed %1").arg(f.lineHeight())
                                   : QStringLiteral("+%1").arg(f.lineHeight());
        // For example, "•\ta | 8 0 | 28 -28 | 28 | +3" has 8 below and 0 above. Its left margin of
        // 28 is cancelled on the first line by the indent of -28, so the marker starts at the
        // edge, and the tab stop at 28 brings the text in line with the wrapped lines.
        out.append(QStringLiteral("%1 | %2 %3 | %4 %5 | %6 | %7")
                       .arg(text)
                       .arg(f.bottomMargin())
                       .arg(f.topMargin())
                       .arg(f.leftMargin())
                       .arg(f.textIndent())
                       .arg(tab, height));
    }
    return out;
}

TEST(SummaryDocumentTest, BlocksBecomeParagraphsWithTheirSpacingIndentsAndMarkers) {
    const Block list3 = Block::bulletList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const Block para = Block::paragraph(QStringLiteral("Para"));
    // The space below depends on what follows: 8 between list items, 18 after a paragraph or a
    // finished list, 6 after a heading, 4 after a code language, and 0 at the end of the document.
    // Qt's layout uses the larger of two meeting margins, not their sum, so the second heading's
    // top margin of 28 is the whole gap after the paragraph's 18. A heading at the very start gets
    // no space above.
    const struct {
        const char* name;
        QList<Block> blocks;
        QStringList expected;
    } cases[] = {
        {"nothing", {}, {" | 0 0 | 0 0 | - | +0"}},
        {"one paragraph", {para}, {"Para | 0 0 | 0 0 | - | +3"}},
        {"two paragraphs", {para, para}, {"Para | 18 0 | 0 0 | - | +3", "Para | 0 0 | 0 0 | - | +3"}},
        // The space before a heading adds to the space after the block above it.
        {"headings",
         {Block::heading(QStringLiteral("H1")), para, Block::heading(QStringLiteral("H2"))},
         {"H1 | 6 0 | 0 0 | - | fixed 24", "Para | 18 0 | 0 0 | - | +3", "H2 | 0 28 | 0 0 | - | fixed 24"}},
        {"list then block",
         {list3, para},
         {"•\\ta | 8 0 | 28 -28 | 28 | +3", "•\\tb | 8 0 | 28 -28 | 28 | +3",
          "•\\tc | 18 0 | 28 -28 | 28 | +3", "Para | 0 0 | 0 0 | - | +3"}},
        {"list last",
         {para, list3},
         {"Para | 18 0 | 0 0 | - | +3", "•\\ta | 8 0 | 28 -28 | 28 | +3", "•\\tb | 8 0 | 28 -28 | 28 | +3",
          "•\\tc | 0 0 | 28 -28 | 28 | +3"}},
        {"empty list", {Block::bulletList({}), para}, {"Para | 0 0 | 0 0 | - | +3"}},
        {"numbered from one",
         parsed("3. third\n7. seventh"),
         {"1.\\tthird | 8 0 | 28 -28 | 28 | +3", "2.\\tseventh | 0 0 | 28 -28 | 28 | +3"}},
        {"checklist",
         parsed("- [x] sent\n- [ ] booked"),
         {"☑\\tsent | 8 0 | 28 -28 | 28 | +3", "☐\\tbooked | 0 0 | 28 -28 | 28 | +3"}},
        {"code with language",
         {Block::codeBlock(QStringLiteral("swift"), QStringLiteral("let *x*\nnext")), para},
         {"swift | 4 0 | 0 0 | - | +3", "let *x*\\nnext | 18 0 | 8 0 | - | +2", "Para | 0 0 | 0 0 | - | +3"}},
        {"code with empty language",
         {Block::codeBlock(QString(), QStringLiteral("x"))},
         {" | 4 0 | 0 0 | - | +3", "x | 0 0 | 8 0 | - | +2"}},
        {"code without language",
         {Block::codeBlock(std::nullopt, QStringLiteral("x"))},
         {"x | 0 0 | 8 0 | - | +2"}},
        {"quote", {Block::blockQuote(QStringLiteral("*said*"))}, {"┃\\tsaid | 0 0 | 16 -16 | 16 | +3"}},
        {"line breaks stay in their paragraph",
         {Block::paragraph(QStringLiteral("a\nb"))},
         {"a\\nb | 0 0 | 0 0 | - | +3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        // The descriptions contain no colours, so building in one look is enough here.
        Builder::build(document, c.blocks, false);
        EXPECT_EQ(describe(document), c.expected);
    }
}

TEST(SummaryDocumentTest, InlineMarksAndLinksTakeTheirFontsAndColours) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        QTextDocument document;
        Builder::build(
            document,
            {Block::paragraph(QStringLiteral("n **S** *e* `c` [ev](corvel://transcript?t=3) "
                                             "[web](https://corvel.example) **[in](corvel://x)** ~~x~~")),
             Block::heading(QStringLiteral("H `code`")),
             Block::codeBlock(std::nullopt, QStringLiteral("*a*")), Block::blockQuote(QStringLiteral("q"))},
            dark);
        const QString text = document.toPlainText();
        // A cursor's charFormat describes the character before it, so the position is one past the
        // start of the match. For "n " at index 0 the cursor goes to 1 and reads the n. Only the
        // needle's first character is probed; the rest just pins down the place, as in "x\nH",
        // where toPlainText shows the block boundary as a newline.
        const auto at = [&](const QString& needle) {
            QTextCursor cursor(&document);
            cursor.setPosition(static_cast<int>(text.indexOf(needle)) + 1);
            return cursor.charFormat();
        };
        const QColor body = Builder::bodyColor(dark);
        EXPECT_EQ(at(QStringLiteral("n ")).foreground().color(), body);
        EXPECT_EQ(at(QStringLiteral("n ")).font().pixelSize(), 14);
        EXPECT_EQ(at(QStringLiteral("S")).font().weight(), QFont::DemiBold);
        // Strong text changes colour as well as weight: it takes the text colour instead of the
        // body colour.
        EXPECT_EQ(at(QStringLiteral("S")).foreground().color(), Builder::textColor(dark));
        EXPECT_TRUE(at(QStringLiteral("e ")).font().italic());
        EXPECT_TRUE(at(QStringLiteral("c ")).font().fixedPitch() ||
                    at(QStringLiteral("c ")).font().family() == Builder::codeFont().family());
        EXPECT_EQ(at(QStringLiteral("c ")).background().color(), Builder::codeBackground(dark));
        EXPECT_EQ(at(QStringLiteral("c ")).font().pixelSize(), 14);
        const QTextCharFormat evidence = at(QStringLiteral("ev"));
        EXPECT_TRUE(evidence.isAnchor());
        EXPECT_EQ(evidence.anchorHref(), QStringLiteral("corvel://transcript?t=3"));
        // An internal link looks like the text around it, without colour or underline of its own;
        // the view underlines it on hover. Web links, checked next, carry the accent colour and an
        // underline in the document itself.
        EXPECT_EQ(evidence.foreground().color(), body);
        EXPECT_FALSE(evidence.fontUnderline());
        const QTextCharFormat web = at(QStringLiteral("web"));
        EXPECT_EQ(web.foreground().color(), CorvelTheme::color(CorvelTheme::Role::accent, dark));
        EXPECT_TRUE(web.fontUnderline());
        // The link colour wins over strong emphasis.
        EXPECT_EQ(at(QStringLiteral("in")).font().weight(), QFont::DemiBold);
        // Strong alone would give the text colour. Because this run is also an internal link, it
        // gets the body colour that such links use.
        EXPECT_EQ(at(QStringLiteral("in")).foreground().color(), body);
        EXPECT_TRUE(at(QStringLiteral("x\nH")).fontStrikeOut());
        EXPECT_EQ(at(QStringLiteral("H ")).font().pixelSize(), 16);
        // Inline code takes the size of its surroundings, 16 here in a heading and 14 in the
        // paragraph above, while a code block has its own size of 12.
        EXPECT_EQ(at(QStringLiteral("code")).font().pixelSize(), 16);
        EXPECT_EQ(at(QStringLiteral("*a*")).font().pixelSize(), 12);
        EXPECT_EQ(at(QStringLiteral("*a*")).background().color(), Builder::codeBackground(dark));
        EXPECT_EQ(at(QStringLiteral("\u2503")).foreground().color(), Builder::secondaryColor(dark));
        EXPECT_TRUE(at(QStringLiteral("q")).font().italic());
        EXPECT_NEAR(Builder::secondaryColor(dark).alphaF(), 0.5, 0.01);
    }
}

TEST(SummaryDocumentTest, ALongBlockIsCutIntoPiecesAfterASpaceThatHangAsOne) {
    // The case without spaces shows the arithmetic: 4100 characters become two full pieces and one
    // of 100, so the limit is 2000.
    constexpr qsizetype limit = Builder::kMaxPieceLength;
    QString words;
    // Each round adds 11 characters, so the loop stops at 410 * 11 = 4510, or 4509 once trimmed.
    // That is more than two pieces of 2000 and less than three, which gives the three pieces
    // expected below.
    while (words.size() < 4500) {
        words += QStringLiteral("alpha beta ");
    }
    words = words.trimmed();
    const QString solid(4100, QLatin1Char('x'));
    // The emoji takes two UTF-16 units, and after limit - 1 letters the first of them is the last
    // unit within the limit. Cutting exactly there would halve the character, so the first piece
    // takes limit + 1 units and leaves the two letters.
    const QString pair =
        QString(limit - 1, QLatin1Char('x')) + QStringLiteral("\U0001F600") + QStringLiteral("xx");
    // With a block after it, the cut block keeps its 18 of space below; as the last block it would
    // have none, and the margin check could not tell which piece carries it.
    const Block tail = Block::paragraph(QStringLiteral("tail"));
    const struct {
        const char* name;
        QList<Block> blocks;
        QString text;             // the first block's visible text
        QList<qsizetype> lengths; // of its pieces; none: three, each after a space near the limit
        bool strong;
    } cases[] = {
        {"words", {Block::paragraph(words), tail}, words, {}, false},
        {"no space to break after", {Block::paragraph(solid), tail}, solid, {limit, limit, 100}, false},
        {"a surrogate pair at the limit stays whole",
         {Block::paragraph(pair), tail},
         pair,
         {limit + 1, 2},
         false},
        {"strong across the cuts",
         {Block::paragraph(QStringLiteral("**") + words + QStringLiteral("**")), tail},
         words,
         {},
         true},
        {"a list item, its marker counted", {Block::bulletList({words}), tail}, words, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SummaryDocumentPiece> pieces = Builder::prepare(c.blocks);
        const qsizetype count = c.lengths.isEmpty() ? 3 : c.lengths.size();
        // The extra piece is the tail paragraph.
        ASSERT_EQ(pieces.size(), count + 1);
        const bool list = c.blocks.front().kind() == Block::Kind::BulletList;
        QString joined;
        for (qsizetype i = 0; i < count; ++i) {
            const SummaryDocumentPiece& piece = pieces[i];
            if (!c.lengths.isEmpty()) {
                EXPECT_EQ(piece.length(), c.lengths[i]) << i;
            } else if (i + 1 < count) {
                EXPECT_LE(piece.length(), limit) << i;
                // A space comes at least every six characters, so cutting back to one loses at
                // most five, and a marker with its tab takes two more. Together that stays well
                // under 12.
                EXPECT_GT(piece.length(), limit - 12) << i;
            }
            EXPECT_EQ(piece.continues, i > 0) << i;
            EXPECT_EQ(piece.marker.isEmpty(), i > 0 || !list) << i;
            // Only the last piece keeps the space below the block.
            EXPECT_EQ(piece.bottomMargin, i + 1 == count ? 18 : 0) << i;
            for (const InlineMarkdownRun& run : piece.runs) {
                // Each piece must repeat the marks of the block it comes from; otherwise bold text
                // would turn plain after the first cut.
                EXPECT_EQ(run.has(InlineMarkdownRun::strong), c.strong);
                joined += run.text;
            }
            if (c.lengths.isEmpty() && i + 1 < count) {
                // At this point joined ends where piece i ends. The space stays with the earlier
                // piece, so the next one starts on a word and plain concatenation restores the
                // text.
                EXPECT_TRUE(joined.endsWith(QLatin1Char(' '))) << i;
            }
        }
        EXPECT_EQ(joined, c.text);
        EXPECT_FALSE(pieces.back().continues);

        // In the document, a continuing piece goes on at the text's indent, under no marker.
        QTextDocument document;
        Builder::build(document, c.blocks, false);
        // Each piece becomes exactly one text block, which lets the loop below skip the first and
        // stop before the tail to visit just the continuing ones.
        ASSERT_EQ(document.blockCount(), pieces.size());
        for (QTextBlock block = document.begin().next(); block != document.lastBlock();
             block = block.next()) {
            const QTextBlockFormat format = block.blockFormat();
            EXPECT_TRUE(format.boolProperty(Builder::kContinuesProperty));
            // A first list piece has an indent of -28 to make room for its marker. A continuing
            // piece has no marker, so its first line must start at the margin like its other
            // lines.
            EXPECT_EQ(format.textIndent(), 0);
            EXPECT_EQ(format.leftMargin(), list ? 28 : 0);
        }
    }
}

TEST(SummaryDocumentTest, ABlockOfManyShortRunsIsCutBetweenRuns) {
    // Marks on every other word: a paragraph of 200 runs in 64, 64, 64 and 8.
    const QList<SummaryDocumentPiece> pieces =
        Builder::prepare({Block::paragraph(QStringLiteral("*a* b ").repeated(100).trimmed())});
    // Each repeat yields two runs, the emphasised a and the plain text after it, so 100 repeats
    // give 200 = 3 * 64 + 8. The text is only 399 characters long, so the number of runs forces
    // these cuts, not the length.
    QList<qsizetype> runs;
    QString joined;
    for (const SummaryDocumentPiece& piece : pieces) {
        runs.append(piece.runs.size());
        for (const InlineMarkdownRun& run : piece.runs) {
            joined += run.text;
        }
    }
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(runs, (QList<qsizetype>{64, 64, 64, 8}));
    EXPECT_EQ(joined, QStringLiteral("a b ").repeated(100).trimmed());
    EXPECT_TRUE(pieces[1].continues && pieces[2].continues && pieces[3].continues);
    EXPECT_TRUE(pieces[0].runs.front().has(InlineMarkdownRun::emphasis));
}

// A summary view in a shown, active window.
struct Summary {
    explicit Summary(bool dark = false, QSize size = {900, 700})
        : host(dark) {
        view = new SelectableSummaryTextView(&opener, &host);
        // The handler records each internal link. It captures this, so a Summary has to stay where
        // it was constructed.
        view->setInternalURLHandler([this](const QUrl& url) {
            internal.append(url);
            return true;
        });
        // No layout manages the view, so a test can later resize it alone without touching the
        // window.
        view->setGeometry(QRect(QPoint(0, 0), size));
        host.resize(size);
        host.show();
        QApplication::setActiveWindow(&host);
    }
    void show(const QString& id, const QList<Block>& blocks) {
        view->setSummary(id, blocks);
        // Gives the view an event loop turn before glyph positions are read. Tests that look at
        // the state before that turn call setSummary themselves.
        QCoreApplication::processEvents();
    }
    // The box of the glyph at `index`, in viewport coordinates.
    QRectF glyphBox(int index) const {
        const QTextBlock block = view->document()->findBlock(index);
        const QTextLayout* layout = block.layout();
        // Layouts count from the start of their block: index 12 in a block at position 10 is 2,
        // and the box runs from the cursor position at 2 to the one at 3.
        const int inBlock = index - block.position();
        const QTextLine line = layout->lineForTextPosition(inBlock);
        // The layout's position is in document coordinates; subtracting the scroll bar values
        // turns it into viewport coordinates, which mouse events use.
        const QPointF offset = layout->position() - QPointF(view->horizontalScrollBar()->value(),
                                                            view->verticalScrollBar()->value());
        return {QPointF(line.cursorToX(inBlock), line.y()) + offset,
                QPointF(line.cursorToX(inBlock + 1), line.y() + line.height()) + offset};
    }
    void moveTo(QPoint point) const {
        // Sent straight to the viewport, where a scroll area receives its mouse events, so the
        // real pointer plays no part.
        QMouseEvent move(QEvent::MouseMove, point, view->viewport()->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    int indexOf(const char* needle) const {
        // The result serves as a document position too, because a block boundary counts as one
        // character in both the plain text and the document. It is -1 when the needle is absent.
        return static_cast<int>(view->document()->toPlainText().indexOf(QString::fromUtf8(needle)));
    }

    Host host;
    RecordingURLOpener opener;
    QList<QUrl> internal;
    // Owned by host as its child. A test may delete it early, which takes it off the host's list
    // of children.
    SelectableSummaryTextView* view = nullptr;
};

TEST(SelectableSummaryTextViewTest, ListTextHangsAt28AndQuoteTextAt16) {
    Summary summary;
    summary.show(QStringLiteral("n"), parsed("Plain\n\n- item that is long enough\n\n> quoted"));
    QTextDocument* document = summary.view->document();
    const auto xOf = [&](int index) { return summary.glyphBox(index).left(); };
    // Offsets are measured from the plain paragraph's first glyph, so the width of the page margin
    // drops out.
    const qreal edge = xOf(0);
    const int item = summary.indexOf("\u2022");
    const int quote = summary.indexOf("\u2503");
    EXPECT_NEAR(xOf(item), edge, 0.5);
    // The marker is at item and the tab at item + 1, so the text starts at item + 2; the same
    // holds for the quote.
    EXPECT_NEAR(xOf(item + 2), edge + 28, 0.5);
    EXPECT_NEAR(xOf(quote), edge, 0.5);
    EXPECT_NEAR(xOf(quote + 2), edge + 16, 0.5);
    EXPECT_GT(document->characterCount(), 0);
}

TEST(SelectableSummaryTextViewTest, HoverUnderlinesExactlyTheInternalLinkUnderThePointer) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Summary summary(dark);
        summary.show(QStringLiteral("n"),
                     parsed("Before [Budget **approved**](corvel://transcript?t=30) and "
                            "[Other](corvel://transcript?t=40) or [web](https://x.example)"));
        const int budget = summary.indexOf("Budget");
        const int other = summary.indexOf("Other");
        const int web = summary.indexOf("web");
        const QPoint onBudget = summary.glyphBox(budget + 2).center().toPoint();
        summary.moveTo(onBudget);
        ASSERT_TRUE(summary.view->hoveredInternalLinkRange().has_value());
        // Strong text splits this link into two runs, yet the range must cover both: "Budget " is
        // 7 characters and "approved" 8, so the half-open range is 15 long.
        EXPECT_EQ(*summary.view->hoveredInternalLinkRange(), std::pair(budget, budget + 15));
        ASSERT_EQ(summary.view->extraSelections().size(), 1);
        EXPECT_EQ(summary.view->extraSelections().front().cursor.selectedText(),
                  QStringLiteral("Budget approved"));
        EXPECT_TRUE(summary.view->extraSelections().front().format.fontUnderline());
        summary.moveTo(summary.glyphBox(other + 1).center().toPoint());
        // The pointer goes directly from one link to the next without leaving the view, so the new
        // range has to replace the old one.
        EXPECT_EQ(summary.view->hoveredInternalLinkRange(), std::optional(std::pair(other, other + 5)));
        summary.moveTo(summary.glyphBox(web + 1).center().toPoint());
        // A web link has its own underline in the document and must not count as a hovered
        // internal link.
        EXPECT_FALSE(summary.view->hoveredInternalLinkRange().has_value());
        summary.moveTo(onBudget);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(summary.view, &leave);
        EXPECT_FALSE(summary.view->hoveredInternalLinkRange().has_value());
        EXPECT_TRUE(summary.view->extraSelections().isEmpty());
        // A copy made while a link is underlined carries no underline.
        summary.moveTo(onBudget);
        summary.view->selectAll();
        summary.view->copy();
        // The copied HTML is read back into a document, so the underline is checked as a character
        // format rather than by matching style text.
        QTextDocument pasted;
        pasted.setHtml(QApplication::clipboard()->mimeData()->html());
        QTextCursor pastedBudget(&pasted);
        pastedBudget.setPosition(static_cast<int>(pasted.toPlainText().indexOf(QStringLiteral("Budget"))) +
                                 1);
        EXPECT_FALSE(pastedBudget.charFormat().fontUnderline());
    }
}

TEST(SelectableSummaryTextViewTest, AGlyphIsHitOneBesideAndTwoAboveOrBelowButNotThree) {
    Summary summary;
    summary.show(QStringLiteral("n"),
                 {Block::paragraph(QStringLiteral("See [Budget](corvel://transcript?t=30)"))});
    // The link ends the text, so no other glyph lies to the right of its last one and a hit there
    // can come only from the tolerance.
    const int last = static_cast<int>(summary.view->document()->toPlainText().size()) - 1;
    ASSERT_EQ(summary.view->document()->toPlainText().at(last), QLatin1Char('t'));
    const QRectF box = summary.glyphBox(last);
    const int midY = static_cast<int>(box.center().y());
    const int midX = static_cast<int>(box.center().x());
    // Glyph edges are fractional and mouse points are whole, so rounding goes to the intended
    // side. With a right edge at 100.4, floor + 1 gives 101, less than one pixel outside, and ceil
    // + 3 gives 104, more than three outside. The bottom edge works alike with two and three.
    const struct {
        QPoint point;
        bool hits;
    } cases[] = {
        {{midX, midY}, true},
        {{static_cast<int>(std::floor(box.right())) + 1, midY}, true},
        {{static_cast<int>(std::ceil(box.right())) + 3, midY}, false},
        {{midX, static_cast<int>(std::floor(box.bottom())) + 2}, true},
        {{midX, static_cast<int>(std::ceil(box.bottom())) + 3}, false},
        {{-1, midY}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        const std::optional<int> hit = summary.view->linkCharacterIndex(c.point);
        EXPECT_EQ(hit.has_value(), c.hits);
        // The second test prevents reading an empty optional when the expectation above has
        // already failed.
        if (c.hits && hit) {
            EXPECT_EQ(*hit, last);
        }
    }
}

TEST(SelectableSummaryTextViewTest, ClicksRouteLinksByScheme) {
    Summary summary;
    summary.show(QStringLiteral("n"),
                 parsed("[In](CORVEL://transcript?t=30) [Web](https://corvel.example/a) "
                        "[Js](javascript:alert(1)) [Rel](docs/x) [Mail](mailto:ann@corvel.example)"));
    const auto click = [&](const char* label) {
        QTest::mouseClick(summary.view->viewport(), Qt::LeftButton, {},
                          summary.glyphBox(summary.indexOf(label) + 1).center().toPoint());
    };
    click("In");
    // QUrl lowercases the scheme while parsing, so this compares equal although the Markdown has
    // it in capitals; the click must be routed as internal all the same.
    EXPECT_EQ(summary.internal, QList<QUrl>{QUrl(QStringLiteral("CORVEL://transcript?t=30"))});
    EXPECT_TRUE(summary.opener.opened.isEmpty());
    click("Js");
    click("Rel");
    // Neither a javascript link nor a relative one reaches the opener; the web and mail links
    // clicked next do.
    EXPECT_TRUE(summary.opener.opened.isEmpty());
    click("Web");
    click("Mail");
    EXPECT_EQ(summary.opener.opened, (QList<QUrl>{QUrl(QStringLiteral("https://corvel.example/a")),
                                                  QUrl(QStringLiteral("mailto:ann@corvel.example"))}));
    // Still the single link from the first click, so none of the later ones went to the internal
    // handler as well.
    EXPECT_EQ(summary.internal.size(), 1);
}

TEST(SelectableSummaryTextViewTest, KeyboardSelectionShowsNoCaret) {
    Summary summary;
    summary.show(QStringLiteral("n"), parsed("Budget approved"));
    summary.view->clearFocus();
    QCoreApplication::processEvents();
    // The picture without focus is the reference; any caret drawn later would make the images
    // differ.
    const QImage unfocused = summary.view->viewport()->grab().toImage();
    summary.view->setFocus();
    QTest::keyClick(summary.view, Qt::Key_End);
    QCoreApplication::processEvents();
    ASSERT_TRUE(summary.view->hasFocus());
    // The text has 15 characters, so the End key did move the cursor even though nothing on screen
    // shows it.
    EXPECT_EQ(summary.view->textCursor().position(), summary.indexOf("Budget approved") + 15);
    // Focused, at the end of the text, where a caret would be drawn: nothing changed.
    EXPECT_EQ(summary.view->viewport()->grab().toImage(), unfocused);
    // Extends from the end back to the start, which shows that the invisible cursor still anchors
    // a selection.
    QTest::keyClick(summary.view, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(summary.view->textCursor().selectedText(), QStringLiteral("Budget approved"));
}

TEST(SelectableSummaryTextViewTest, CopyOffersPlainTextAndHTMLWithoutInternalOrUnsafeAnchors) {
    Summary summary(true);
    summary.show(QStringLiteral("n"),
                 parsed("## Budget\n\nSee [the vote](corvel://transcript?t=30) and "
                        "[docs](https://corvel.example/docs) or [run](javascript:alert(1))"));
    summary.view->selectAll();
    summary.view->copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The copy holds what the reader sees: no heading marks, one newline between blocks, and link
    // labels without their addresses.
    EXPECT_EQ(data->text(), QStringLiteral("Budget\nSee the vote and docs or run"));
    const QString html = data->html();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://corvel.example/docs\""))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("corvel://"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("javascript"))) << html.toStdString();
    // Only the anchor is dropped from an internal link; its label stays in the HTML.
    EXPECT_TRUE(html.contains(QStringLiteral("the vote")));
}

TEST(SelectableSummaryTextViewTest, TheSameSummaryKeepsSelectionAndScrollAndANewOneStartsAtTheTop) {
    Summary summary(false, {500, 300});
    QString markdown;
    // Enough paragraphs to make the small view scroll past 400. A scroll bar clamps its value to
    // its range, so a shorter text would stop earlier, and the assertion after the first scroll
    // catches that.
    for (int i = 0; i < 80; ++i) {
        markdown += QStringLiteral("Paragraph %1 of the summary with some words.\n\n").arg(i);
    }
    summary.show(QStringLiteral("a"), SummaryMarkdownFormatter::parseBlocks(markdown));
    const auto selectAndScroll = [&] {
        QTextCursor cursor(summary.view->document());
        cursor.setPosition(10);
        cursor.setPosition(30, QTextCursor::KeepAnchor);
        summary.view->setTextCursor(cursor);
        summary.view->verticalScrollBar()->setValue(400);
    };
    selectAndScroll();
    ASSERT_EQ(summary.view->verticalScrollBar()->value(), 400);
    // A fresh parse of the same text: equal blocks.
    summary.show(QStringLiteral("a"), SummaryMarkdownFormatter::parseBlocks(markdown));
    EXPECT_EQ(summary.view->textCursor().selectionStart(), 10);
    EXPECT_EQ(summary.view->textCursor().selectionEnd(), 30);
    EXPECT_EQ(summary.view->verticalScrollBar()->value(), 400);

    // A look change builds the document again in place.
    summary.host.setPalette(Host(true).palette());
    QCoreApplication::processEvents();
    QTextCursor probe(summary.view->document());
    probe.setPosition(2);
    // The character format carries the dark colour, so the text was really rebuilt, while the
    // selection and scroll checks below show that the reader's place survived it.
    EXPECT_EQ(probe.charFormat().foreground().color(), Builder::bodyColor(true));
    EXPECT_EQ(summary.view->textCursor().selectionStart(), 10);
    EXPECT_EQ(summary.view->textCursor().selectionEnd(), 30);
    EXPECT_EQ(summary.view->verticalScrollBar()->value(), 400);

    // A new id, or new blocks under the same id, start over.
    summary.show(QStringLiteral("b"), SummaryMarkdownFormatter::parseBlocks(markdown));
    EXPECT_FALSE(summary.view->textCursor().hasSelection());
    EXPECT_EQ(summary.view->textCursor().position(), 0);
    EXPECT_EQ(summary.view->verticalScrollBar()->value(), 0);
    // Selects and scrolls again, so that the next reset has a place to lose.
    selectAndScroll();
    summary.show(QStringLiteral("b"),
                 SummaryMarkdownFormatter::parseBlocks(QString(markdown + QStringLiteral("More"))));
    EXPECT_FALSE(summary.view->textCursor().hasSelection());
    EXPECT_EQ(summary.view->verticalScrollBar()->value(), 0);
}

TEST(SelectableSummaryTextViewTest, ALargeSummaryComesInStepsKeepsThePlaceOverALookChangeAndCopiesWhole) {
    Summary summary(false, {700, 400});
    QString markdown;
    // Every section makes four blocks, a heading, a paragraph and two items, so there are 2000
    // before the long paragraph. QString::arg replaces each %1 in the string, which puts the
    // section number in all its places.
    for (int section = 0; section < 500; ++section) {
        markdown +=
            QStringLiteral(
                "### Topic %1\n\nWe went through **item %1** and [the vote](corvel://transcript?t=%1).\n\n")
                .arg(section);
        markdown += QStringLiteral("- first point of %1\n- second point of %1\n\n").arg(section);
    }
    QString paragraph;
    // The words add up to 16889 characters after trimming, which needs at least nine pieces of
    // 2000 and so tests both cutting and joining.
    for (int word = 0; word < 3000; ++word) {
        paragraph += QStringLiteral("w%1 ").arg(word);
    }
    markdown += paragraph.trimmed() + QStringLiteral("\n\nThe end.");
    const QList<Block> blocks = parsed(markdown.toUtf8().constData());
    // Called directly and not through show, which would run an event loop turn and hide the state
    // after the first step.
    summary.view->setSummary(QStringLiteral("n"), blocks);

    // At once: the start, at the top.
    EXPECT_FALSE(summary.view->isComplete());
    EXPECT_TRUE(summary.view->document()->toPlainText().contains(QStringLiteral("second point of 20")));
    EXPECT_FALSE(summary.view->document()->toPlainText().contains(QStringLiteral("The end.")));
    EXPECT_EQ(summary.view->textCursor().position(), 0);

    // The reader selects and scrolls, then the look changes before the rest is in.
    QTextCursor cursor(summary.view->document());
    // The selection lies in the part already written, and the rest has yet to come in below it.
    cursor.setPosition(100);
    cursor.setPosition(160, QTextCursor::KeepAnchor);
    summary.view->setTextCursor(cursor);
    summary.view->verticalScrollBar()->setValue(250);
    // Kept as text rather than positions, so the later comparison shows that the same words are
    // selected in the rebuilt document.
    const QString selected = summary.view->textCursor().selectedText();
    summary.host.setPalette(Host(true).palette());
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary.view->isComplete(); }, 60000));
    EXPECT_EQ(summary.view->textCursor().selectedText(), selected);
    EXPECT_EQ(summary.view->verticalScrollBar()->value(), 250);
    QTextCursor probe(summary.view->document());
    probe.setPosition(summary.indexOf("The end.") + 1);
    // The end was written after the palette changed, so the remaining steps must use the new look
    // too.
    EXPECT_EQ(probe.charFormat().foreground().color(), Builder::bodyColor(true));

    // No paragraph is laid out longer than a piece; a copy joins the pieces again.
    for (QTextBlock block = summary.view->document()->begin(); block.isValid(); block = block.next()) {
        // A block's length includes its separator, so one is subtracted before comparing with the
        // limit.
        EXPECT_LE(block.length() - 1, Builder::kMaxPieceLength);
    }
    summary.view->selectAll();
    summary.view->copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The copied paragraph must appear in one stretch, with newlines only before and after it; a
    // newline at a cut would break the match.
    EXPECT_TRUE(
        data->text().contains(QStringLiteral("\n") + paragraph.trimmed() + QStringLiteral("\nThe end.")));
    EXPECT_TRUE(data->text().startsWith(QStringLiteral("Topic 0\nWe went through item 0 and the vote.\n")));
    QTextDocument pasted;
    pasted.setHtml(data->html());
    EXPECT_TRUE(pasted.toPlainText().contains(paragraph.trimmed() + QStringLiteral("\nThe end.")));
}

TEST(SelectableSummaryTextViewTest, ANewWidthWritesALargeSummaryAgainWhereTheReaderWas) {
    Summary summary(false, {700, 400});
    QString markdown;
    for (int section = 0; section < 600; ++section) {
        markdown += QStringLiteral(
                        "### Topic %1\n\nWe went through **item %1** and the [notes](https://a.example/%1) "
                        "at length, then moved on to the next point.\n\n- first point of %1\n\n")
                        .arg(section);
    }
    markdown += QStringLiteral("The end.");
    summary.view->setSummary(QStringLiteral("n"), parsed(markdown.toUtf8().constData()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary.view->isComplete(); }, 60000));
    // Above this length a new width makes the view write the document again; the short summary at
    // the end of the test stays below it and is only laid out anew.
    ASSERT_GT(summary.view->document()->characterCount(), SelectableSummaryTextView::kRewriteLength);
    const QString whole = summary.view->document()->toPlainText();

    QTextCursor cursor(summary.view->document());
    cursor.setPosition(summary.indexOf("Topic 300"));
    // Spans several blocks in the middle of the text, so restoring it takes more than the first
    // step of the rewrite.
    cursor.setPosition(summary.indexOf("first point of 301"), QTextCursor::KeepAnchor);
    summary.view->setTextCursor(cursor);
    const QString selected = summary.view->textCursor().selectedText();
    QScrollBar* bar = summary.view->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int top = summary.view->cursorForPosition(QPoint(0, 0)).position();

    // Narrower: written again over later turns, then the same text, selection and top line.
    summary.view->resize(480, 400);
    // Checked before any event loop turn: the resize itself starts the rewrite and leaves the rest
    // for later.
    EXPECT_FALSE(summary.view->isComplete());
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary.view->isComplete(); }, 60000));
    EXPECT_EQ(summary.view->document()->toPlainText(), whole);
    EXPECT_EQ(summary.view->textCursor().selectedText(), selected);
    // Lines break elsewhere at the new width, so the top line may begin at another character. The
    // tolerance of 80 positions allows for that but not for a jump to another part of the text.
    EXPECT_LT(std::abs(summary.view->cursorForPosition(QPoint(0, 0)).position() - top), 80);
    summary.view->selectAll();
    summary.view->copy();
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->text().endsWith(
        QStringLiteral("first point of 599\nThe end.")));

    // A summary the document lays out again by itself keeps its text in place.
    summary.view->setSummary(QStringLiteral("short"), parsed("## Short\n\nA few words."));
    ASSERT_TRUE(summary.view->isComplete());
    summary.view->resize(600, 400);
    EXPECT_TRUE(summary.view->isComplete());
    EXPECT_EQ(summary.view->document()->toPlainText(), QStringLiteral("Short\nA few words."));
}

TEST(SelectableSummaryTextViewTest, ANewWidthSwapsInALikeDocumentAndFreesTheOldOneOverLaterTurns) {
    Summary summary(false, {700, 400});
    QString markdown;
    for (int section = 0; section < 400; ++section) {
        markdown += QStringLiteral(
                        "## Part %1\n\nSaid **%1** with [a link](https://a.example/%1).\n\n- one\n- two\n\n")
                        .arg(section);
    }
    summary.view->setSummary(QStringLiteral("n"), parsed(markdown.toUtf8().constData()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary.view->isComplete(); }, 60000));
    const QTextDocument* const first = summary.view->document();
    ASSERT_GT(first->blockCount(), 1000);
    // These are copies, because the first document is deleted later in the test and can no longer
    // be asked.
    const QString whole = first->toPlainText();
    const QString html = first->toHtml();
    const QFont font = first->defaultFont();
    const qreal margin = first->documentMargin();
    const QTextOption option = first->defaultTextOption();

    // Two new widths in a row: each old document stays whole for the turn it leaves in, then goes.
    QPointer<const QTextDocument> old(first);
    summary.view->resize(520, 400);
    EXPECT_FALSE(old.isNull());
    EXPECT_EQ(summary.view->retiringDocumentCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary.view->isComplete(); }, 60000));
    QPointer<const QTextDocument> second(summary.view->document());
    summary.view->resize(600, 400);
    EXPECT_FALSE(second.isNull());
    EXPECT_NE(summary.view->document(), second.data());
    // At least one, not exactly one: the first document may or may not be gone by the time the
    // second retires.
    EXPECT_GE(summary.view->retiringDocumentCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return summary.view->isComplete() && summary.view->retiringDocumentCount() == 0; }, 60000));
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(second.isNull());

    // The document shown now reads, looks and copies as the first did.
    const QTextDocument* const shown = summary.view->document();
    EXPECT_EQ(shown->toPlainText(), whole);
    // Equal HTML covers the formatted content. The settings below belong to the document object,
    // and a new QTextDocument starts with Qt's defaults, undo included, so each has to be set
    // again on the replacement.
    EXPECT_EQ(shown->toHtml(), html);
    EXPECT_EQ(shown->defaultFont(), font);
    EXPECT_EQ(shown->documentMargin(), margin);
    EXPECT_EQ(shown->defaultTextOption().wrapMode(), option.wrapMode());
    EXPECT_FALSE(shown->isUndoRedoEnabled());
    const qreal inset = CorvelReadingColumnTextView::inset(summary.view->viewport()->width());
    // The reading column comes from the root frame's side margins, which depend on the viewport's
    // width, so they are compared with the inset for the present width and not with the first
    // document's.
    EXPECT_EQ(shown->rootFrame()->frameFormat().leftMargin(), inset);
    EXPECT_EQ(shown->rootFrame()->frameFormat().rightMargin(), inset);
    summary.view->selectAll();
    summary.view->copy();
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->text().startsWith(
        QStringLiteral("Part 0\nSaid 0 with a link.\n")));

    // A view closed while it still frees an old document takes it along.
    summary.view->resize(500, 400);
    EXPECT_EQ(summary.view->retiringDocumentCount(), 1);
    delete summary.view;
    summary.view = nullptr;
}

TEST(SelectableSummaryTextViewTest, ARenderClearsAStaleUnderline) {
    Summary summary;
    summary.show(QStringLiteral("a"), parsed("[Budget](corvel://transcript?t=30) tail"));
    summary.moveTo(summary.glyphBox(2).center().toPoint());
    ASSERT_TRUE(summary.view->hoveredInternalLinkRange().has_value());
    // The pointer does not move, so no mouse event can clear the hover; the render has to. The old
    // range covered six characters and would run past the five of "Other".
    summary.show(QStringLiteral("b"), parsed("Other"));
    EXPECT_FALSE(summary.view->hoveredInternalLinkRange().has_value());
    EXPECT_TRUE(summary.view->extraSelections().isEmpty());
}

} // namespace

TEST(SelectableSummaryTextViewTest, TabWalksIntoTheSummaryOverEachLinkAndOutAndReturnOpensTheLink) {
    Summary summary;
    auto* before = new QPushButton(QStringLiteral("before"), &summary.host);
    auto* after = new QPushButton(QStringLiteral("after"), &summary.host);
    QWidget::setTabOrder(before, summary.view);
    QWidget::setTabOrder(summary.view, after);
    // Children added to a window that is already visible stay hidden until shown, and hidden
    // widgets take no part in Tab order.
    before->show();
    after->show();
    summary.show(QStringLiteral("n"),
                 parsed("Plain text, then [Budget](corvel://transcript?t=30) and [Web](https://x.example)."));
    const QUrl budget(QStringLiteral("corvel://transcript?t=30"));
    const QUrl web(QStringLiteral("https://x.example"));
    // Tabs from the control before the summary, then Return where the keyboard is.
    const struct {
        // The first Tab only enters the view. The next two select one link each, and the fourth
        // finds no further link and moves on to the button after the view.
        int tabs;
        QWidget* focused;
        const char* selected;
        QList<QUrl> internal;
        QList<QUrl> external;
    } cases[] = {
        {1, summary.view, "", {}, {}},
        {2, summary.view, "Budget", {budget}, {}},
        {3, summary.view, "Web", {}, {web}},
        {4, after, "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabs);
        summary.internal.clear();
        summary.opener.opened.clear();
        // The previous case may leave a link selected; a cursor at the start makes every walk
        // begin before the first link.
        summary.view->setTextCursor(QTextCursor(summary.view->document()));
        before->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        for (int i = 0; i < c.tabs; ++i) {
            // The key goes to whichever widget has the focus at that moment, since a step may move
            // it out of the view.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_TRUE(c.focused->hasFocus());
        if (c.focused != summary.view) {
            continue;
        }
        EXPECT_EQ(summary.view->textCursor().selectedText(), QString::fromUtf8(c.selected));
        // Return opens the selected link by the same routing as a click. In the first case nothing
        // is selected, so both lists must stay empty.
        QTest::keyClick(summary.view, Qt::Key_Return);
        EXPECT_EQ(summary.internal, c.internal);
        EXPECT_EQ(summary.opener.opened, c.external);
    }
}
