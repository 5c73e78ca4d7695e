/*
 * Runs a series of edits on the input bar's composer and compares what it shows with a layout made
 * from nothing. The edits share one composer, so each starts from the text and kept layouts the
 * one before it left. After an edit the lines and glyphs of the shown document are read into plain
 * values and set against those of a second document with the same text, font, text option and
 * width. The caret's x is checked the same way, against a bare text layout of its paragraph.
 */
#include "foundation/UserDefaults.h"
#include "support/ManualClock.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AssistantPanelServices.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <functional>

using namespace corvel;

namespace {

// What a paragraph shows: where each line starts, how long it is, its width and the glyphs it draws.
struct LongDraftLine {
    // Counted from the start of the paragraph, not of the document, so text added above a
    // paragraph leaves its values as they were.
    int start = 0;
    int length = 0;
    // The width the text itself takes, not the width given to the line, so a changed advance shows
    // even where the line breaks stay the same.
    qreal width = 0;
    QList<quint32> glyphs;

    // Widths are compared exactly, with no tolerance: a kept layout has to reach the same number
    // as a fresh one.
    bool operator==(const LongDraftLine&) const = default;
};

// A paragraph without lines still adds an empty list, so an index in the result is also the
// paragraph's block number.
QList<QList<LongDraftLine>> longDraftLines(const QTextDocument& document) {
    static_cast<void>(document.size()); // lays out what is pending
    QList<QList<LongDraftLine>> paragraphs;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        QList<LongDraftLine> lines;
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            QList<quint32> glyphs;
            // One line can give several runs, for instance where the font changes within it; their
            // glyph indexes are joined in the order the runs come.
            for (const QGlyphRun& run : line.glyphRuns(line.textStart(), line.textLength())) {
                glyphs += run.glyphIndexes();
            }
            lines.append({line.textStart(), line.textLength(), line.naturalTextWidth(), glyphs});
        }
        paragraphs.append(lines);
    }
    return paragraphs;
}

// The same text laid out from scratch at the same width and font, with nothing kept from before.
QList<QList<LongDraftLine>> freshLines(const QTextDocument& shown) {
    QTextDocument fresh;
    // Margin, font and text option all bear on where lines break. One left at its default could
    // make the two documents differ even when the kept layout is right.
    fresh.setDocumentMargin(shown.documentMargin());
    fresh.setDefaultFont(shown.defaultFont());
    fresh.setDefaultTextOption(shown.defaultTextOption());
    // Raw text keeps a line separator apart from a paragraph end. Plain text would turn both into
    // newlines, and the fresh document would get more paragraphs than the shown one.
    fresh.setPlainText(shown.toRawText());
    fresh.setTextWidth(shown.textWidth());
    return longDraftLines(fresh);
}

// The caret's x as the shown layout places it and as a fresh layout does.
std::pair<qreal, qreal> caretX(const QTextEdit& composer) {
    const QTextCursor cursor = composer.textCursor();
    const QTextBlock block = cursor.block();
    // Layouts count from the start of their paragraph. Under the 18 characters of "A first short
    // line" and its break the second block starts at 19, so a caret at 20 is 1 here.
    const int inBlock = cursor.position() - block.position();
    const QTextLine shownLine = block.layout()->lineForTextPosition(inBlock);
    QTextLayout fresh(block.text(), composer.document()->defaultFont());
    fresh.setTextOption(composer.document()->defaultTextOption());
    fresh.beginLayout();
    for (QTextLine line = fresh.createLine(); line.isValid(); line = fresh.createLine()) {
        // The width has to be set before the next line is created, as it decides where that line
        // starts.
        line.setLineWidth(composer.document()->textWidth());
    }
    fresh.endLayout();
    const QTextLine freshLine = fresh.lineForTextPosition(inBlock);
    return {shownLine.isValid() ? shownLine.cursorToX(inBlock) : -1,
            freshLine.isValid() ? freshLine.cursorToX(inBlock) : -1};
}

QString longParagraph() {
    // 55 characters taken 60 times make 3300, which wraps to many lines at the bar's width of 380.
    return QStringLiteral("Please also check whether the launch date still holds. ").repeated(60);
}

} // namespace

// The composer keeps each edited paragraph's shaped text between keystrokes; what it shows after
// any edit is what a fresh layout of the same text shows.
TEST(AssistantComposerLongDraftTest, AKeptParagraphLayoutFollowsEveryEdit) {
    struct Edit {
        const char* name;
        std::function<void(QTextEdit&)> apply;
    };
    const QString arabic = QStringLiteral("\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645");
    const std::vector<Edit> edits{
        {"typing at the end", [](QTextEdit& c) { QTest::keyClicks(&c, QStringLiteral("and the venue")); }},
        {"typing early in the paragraph, so every line after it moves",
         [](QTextEdit& c) {
             QTextCursor cursor = c.textCursor();
             cursor.setPosition(7);
             c.setTextCursor(cursor);
             QTest::keyClicks(&c, QStringLiteral("wide words "));
         }},
        {"deleting back over a line break",
         [](QTextEdit& c) {
             QTextCursor cursor = c.textCursor();
             cursor.movePosition(QTextCursor::End);
             cursor.movePosition(QTextCursor::StartOfBlock);
             c.setTextCursor(cursor);
             // The first Backspace removes the break and joins the last paragraph to the one
             // above; the second removes a character of text before the join.
             QTest::keyClick(&c, Qt::Key_Backspace);
             QTest::keyClick(&c, Qt::Key_Backspace);
         }},
        {"breaking the paragraph in two",
         [](QTextEdit& c) {
             QTextCursor cursor = c.textCursor();
             // A position in the whole document; it falls inside the long text, which the step
             // before joined to the short first line.
             cursor.setPosition(300);
             c.setTextCursor(cursor);
             QTest::keyClick(&c, Qt::Key_Return, Qt::ShiftModifier);
         }},
        {"pasting text that needs shaping (the font changes)",
         [arabic](QTextEdit& c) { c.insertPlainText(QStringLiteral(" ") + arabic); }},
        {"going back to Latin text (the font changes back)",
         [](QTextEdit& c) {
             // The first key typed replaces the selection, so the long draft shrinks to one short
             // line.
             c.selectAll();
             QTest::keyClicks(&c, QStringLiteral("Short again"));
         }},
        {"narrowing the field", [](QTextEdit& c) { c.window()->resize(300, 160); }},
    };

    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    ManualClock clock;
    // The services hold plain pointers to the defaults and the clock. Both are declared before the
    // bar and so are destroyed after it.
    const AssistantPanelServices services{&defaults, &clock, nullptr, nullptr, nullptr};
    AssistantInputBar bar(services, nullptr, {});
    bar.resize(380, 160);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTextEdit* composer = bar.composer();
    composer->setFocus();
    bar.setDraft(QStringLiteral("A first short line\n") + longParagraph());
    // A keystroke first, so the long paragraph is one the composer has edited.
    QTest::keyClicks(composer, QStringLiteral(" "));

    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.apply(*composer);
        // The painted field goes through the kept layouts too.
        static_cast<void>(composer->viewport()->grab());
        const QTextDocument& document = *composer->document();
        // The fresh document copies this width, and without a positive one its text would not
        // wrap.
        ASSERT_GT(document.textWidth(), 0);
        EXPECT_EQ(longDraftLines(document), freshLines(document));
        const auto [shown, fresh] = caretX(*composer);
        EXPECT_DOUBLE_EQ(shown, fresh);
    }
}
