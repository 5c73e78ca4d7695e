/*
 * Feeds Markdown to one inline text step by step and checks that each step leaves it just like a
 * text built from that step alone. For each case a long-lived text takes the steps in order, and
 * after every step a fresh one with the same font and size is built beside it. Both are reduced to
 * a plain state of runs, hover underlines, selectability and heights, and the states are compared.
 * A difference therefore comes from what earlier steps left behind.
 */
#include "DesignTestSupport.h"

#include "ui/design/RichMarkdownInlineText.h"
#include "ui/design/RichMarkdownPresentationStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextBrowser>

using namespace corvel;

namespace {

// What a reader gets from a text: its runs, the links underlined under the pointer, whether it can
// be selected and how tall it is at two widths.
struct StreamedTextState {
    QList<std::pair<QString, QTextCharFormat>> runs;
    QList<std::pair<int, int>> hoverUnderlines;
    bool selectable = false;
    int wideHeight = 0;
    int narrowHeight = 0;
};

// A text without a browser, such as a standalone link, gives the default state: no runs, not
// selectable and zero heights. It therefore matches only another text in that form.
StreamedTextState streamedTextState(RichMarkdownInlineText* text) {
    StreamedTextState state;
    QTextBrowser* browser = text->textBrowser();
    if (browser == nullptr) {
        return state;
    }
    // A fragment is a stretch of text in one character format, so the list shows both what is
    // written and where the formatting changes.
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            state.runs.append({it.fragment().text(), it.fragment().charFormat()});
        }
    }
    // The events go straight to the viewport, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(browser->viewport(), &enter);
    for (const QTextEdit::ExtraSelection& selection : browser->extraSelections()) {
        state.hoverUnderlines.append({selection.cursor.selectionStart(), selection.cursor.selectionEnd()});
    }
    // The streamed text is used again for the next step, so the hover has to end here. The
    // underlines were already copied above.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(browser->viewport(), &leave);
    state.selectable = browser->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
    state.wideHeight = text->heightForWidth(300);
    state.narrowHeight = text->heightForWidth(120);
    return state;
}

} // namespace

TEST(RichMarkdownStreamedTextTest, ATextChangedStepByStepEndsAsIfBuiltAtOnce) {
    struct Case {
        const char* name;
        QStringList steps;
    };
    const QString caret = QStringLiteral(" \u258D");
    // Later steps can change what earlier characters mean. In "Ship *on Fri" the star is literal
    // text, and once "Ship *on Friday*" arrives it becomes a mark and the words after it turn into
    // emphasis.
    const QList<Case> cases = {
        {"plain text growing",
         {"We ship", "We ship on Fri", "We ship on Friday.", "We ship on Friday." + caret}},
        {"a run turns into emphasis when its closing mark arrives",
         {"Ship *on Fri", "Ship *on Friday*", "Ship *on Friday* now", "Ship *on Friday* now" + caret}},
        {"strong text, code and a web link close",
         {"See **bold", "See **bold** and `make", "See **bold** and `make` in [docs](https://corvel.exa",
          "See **bold** and `make` in [docs](https://corvel.example/docs) too"}},
        {"internal links arrive and grow",
         {"At [the budget](corvel://transcript?t=3", "At [the budget](corvel://transcript?t=30) then",
          "At [the budget](corvel://transcript?t=30) then [later](corvel://transcript?t=60)",
          "At [the budget](corvel://transcript?t=30) then [later](corvel://transcript?t=60) and **more**"}},
        {"the text shrinks, changes in the middle and empties",
         {"We ship on **Friday** at [noon](corvel://transcript?t=9)", "We ship on **Fri",
          "We sail on **Friday**", "We *sail* on", "We **sail** on", "We [sail](https://a.example) on",
          "We [sail](https://b.example) on", "We [sail](corvel://transcript?t=1) on",
          "We [sail](corvel://transcript?t=2) on", "We", "", "Again [x](corvel://transcript?t=1)", "Again"}},
        {"the caret comes and goes", {"Answer" + caret, "Answer", "Answer more" + caret, "Answer more"}},
        {"a line break inside", {"line one\nline", "line one\nline two", "line one\nline two\nthree"}},
        {"the text starts needing shaping and stops",
         {"Ship ", "Ship \u0633\u0644\u0627\u0645", "Ship \u0633\u0644\u0627\u0645 now", "Ship now"}},
        {"a standalone link becomes text",
         {"[Budget](corvel://transcript?t=30)", "[Budget](corvel://transcript?t=30) was approved"}},
    };
    test::Host host(false);
    host.resize(400, 400);
    host.show();
    // Links are underlined on hover only in the active window, so without this the underline lists
    // would be empty on both sides.
    QApplication::setActiveWindow(&host);
    const QFont font = richMarkdownBodyFont(RichMarkdownPresentationStyle::assistant);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made once per case, outside the step loop, so that it carries its history from step to
        // step.
        auto* streamed = host.place(new RichMarkdownInlineText, QSize(300, 60));
        streamed->setBaseFont(font);
        for (const QString& step : c.steps) {
            SCOPED_TRACE(step.toStdString());
            streamed->setText(step);
            QCoreApplication::processEvents();
            auto* whole = host.place(new RichMarkdownInlineText, QSize(300, 60));
            whole->setBaseFont(font);
            whole->setText(step);
            QCoreApplication::processEvents();
            const StreamedTextState expected = streamedTextState(whole);
            const StreamedTextState actual = streamedTextState(streamed);
            EXPECT_EQ(actual.runs, expected.runs);
            EXPECT_EQ(actual.hoverUnderlines, expected.hoverUnderlines);
            EXPECT_EQ(actual.selectable, expected.selectable);
            EXPECT_EQ(actual.wideHeight, expected.wideHeight);
            EXPECT_EQ(actual.narrowHeight, expected.narrowHeight);
            // Compared on the widgets themselves, since the state holds nothing about links when a
            // text has no browser.
            EXPECT_EQ(streamed->hasInternalLink(), whole->hasInternalLink());
            delete whole;
        }
        delete streamed;
    }
}
