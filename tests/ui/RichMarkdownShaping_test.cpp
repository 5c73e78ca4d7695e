/*
 * Checks when the text of an answer goes through complex shaping and when it skips it, a choice
 * carried by the font of each run. Markdown is parsed into blocks, shown in a content view inside
 * a real window, and read back as the runs of the resulting text documents. The tests cover the
 * style of the view, the script of the text, and text that changes from one update to the next.
 * One of them also compares the glyphs drawn with those of a reference font, so the flag is tied
 * to what appears on screen.
 */
#include "DesignTestSupport.h"
#include "support/DrawnGlyphs.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/PointingHandLinkInteraction.h"
#include "ui/design/RichMarkdownBlockQuote.h"
#include "ui/design/RichMarkdownBulletList.h"
#include "ui/design/RichMarkdownContentView.h"
#include "ui/design/RichMarkdownInlineText.h"
#include "ui/design/TextShaping.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextBrowser>

using namespace corvel;

namespace {

// A content view of one style in a shown window, its text laid out as it would be drawn.
struct ShapingAnswer {
    explicit ShapingAnswer(RichMarkdownPresentationStyle style)
        : host(false) {
        view = host.place(new RichMarkdownContentView(style, nullptr), QSize(420, 300));
        host.resize(440, 600);
        host.show();
    }
    // Replaces all the blocks and then gives the view the height its current width needs, so that
    // nothing is left outside the laid out area. The events are processed before returning because
    // callers read the documents straight away.
    void show(const QString& markdown) {
        view->setBlocks(SummaryMarkdownFormatter::parseBlocks(markdown));
        view->resize(view->width(), view->heightForWidth(view->width()));
        QCoreApplication::processEvents();
    }
    RichMarkdownInlineText* text(int index) const {
        // Gives null when the block at that index is of another kind, such as a list or a quote.
        return qobject_cast<RichMarkdownInlineText*>(view->blockWidget(index));
    }

    test::Host host;
    RichMarkdownContentView* view = nullptr;
};

// Every run of a text's document with the text it holds.
QList<std::pair<QString, QTextCharFormat>> shapingRuns(const RichMarkdownInlineText* text) {
    // A run is a stretch of characters with one format: "Plain **strong**" gives "Plain " and
    // "strong". Walking block by block keeps the runs in reading order.
    QList<std::pair<QString, QTextCharFormat>> runs;
    const QTextDocument* document = text->textBrowser()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            runs.append({it.fragment().text(), it.fragment().charFormat()});
        }
    }
    return runs;
}

} // namespace

// The same markdown goes through both styles, so the shaping flag is expected to differ while the
// look of the marks is not.
TEST(RichMarkdownShapingTest, AnswersSkipShapingInEveryRunAndKeepTheirLookWhileSummariesAreShaped) {
    const QString markdown =
        QStringLiteral("## Plan\n\nPlain **strong** *leaning* `code()` [docs](https://corvel.example) "
                       "[moment](corvel://transcript?t=3) ~~gone~~\n\n- a row with **more**\n\n> quoted");
    for (const RichMarkdownPresentationStyle style :
         {RichMarkdownPresentationStyle::assistant, RichMarkdownPresentationStyle::summary}) {
        const bool skips = style == RichMarkdownPresentationStyle::assistant;
        SCOPED_TRACE(skips ? "answer" : "summary");
        ShapingAnswer answer(style);
        answer.show(markdown);
        // The blank lines in the markdown make four blocks: the heading is 0, the paragraph 1, the
        // list 2 and the quote 3.
        auto* list = qobject_cast<RichMarkdownBulletList*>(answer.view->blockWidget(2));
        auto* quote = qobject_cast<RichMarkdownBlockQuote*>(answer.view->blockWidget(3));
        ASSERT_TRUE(answer.text(0) && answer.text(1) && list && quote);
        // Takes one text from each kind of block, because lists and quotes hold inline texts of
        // their own that must follow the view's style as well.
        for (const RichMarkdownInlineText* text :
             {answer.text(0), answer.text(1), list->textAt(0), quote->text()}) {
            for (const auto& [runText, format] : shapingRuns(text)) {
                SCOPED_TRACE(runText.toStdString());
                EXPECT_EQ(TextShaping::skipsShaping(format.font()), skips);
            }
        }
        // The runs still look as their marks ask.
        QHash<QString, QTextCharFormat> byText;
        // Each marked word occurs once in the paragraph, so its text can serve as the key. If a
        // word did not form a run of its own, the lookup would give an empty format, and the
        // weight and link checks below would fail.
        for (const auto& [runText, format] : shapingRuns(answer.text(1))) {
            byText.insert(runText, format);
        }
        EXPECT_EQ(byText.value(QStringLiteral("strong")).fontWeight(), QFont::DemiBold);
        EXPECT_TRUE(byText.value(QStringLiteral("leaning")).fontItalic());
        // Only the family is compared, so the size passed here has no bearing on the result.
        EXPECT_EQ(byText.value(QStringLiteral("code()")).font().family(),
                  CorvelTypography::monospaced(13).family());
        EXPECT_TRUE(byText.value(QStringLiteral("docs")).isAnchor());
        EXPECT_TRUE(byText.value(QStringLiteral("docs")).fontUnderline());
        EXPECT_TRUE(byText.value(QStringLiteral("moment")).isAnchor());
        EXPECT_TRUE(byText.value(QStringLiteral("gone")).fontStrikeOut());
        EXPECT_TRUE(shapingRuns(quote->text()).front().second.fontItalic());
    }
}

// One answer is reused for all the cases, so the flag also has to change back and forth as shaped
// and unshaped texts follow each other.
TEST(RichMarkdownShapingTest, AnAnswerIsShapedWhereverItsTextNeedsIt) {
    struct Case {
        const char* name;
        QString text;
        bool shaped;
    };
    const QList<Case> cases = {
        {"English", QStringLiteral("We ship on Friday, after the review (2 of 3 agreed)."), false},
        {"Indonesian, Greek and Cyrillic letters",
         QStringLiteral("Kami sepakat. \u03b1\u03b2\u03b3 \u0434\u0430"), false},
        {"accented letters written whole", QStringLiteral("Caf\u00e9 na\u00efve \u00fcber"), false},
        {"Arabic", QStringLiteral("\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645"), true},
        {"Devanagari", QStringLiteral("\u0928\u092e\u0938\u094d\u0924\u0947 \u0915\u094d\u0937"), true},
        {"English with one Arabic word", QStringLiteral("The budget: \u0633\u0644\u0627\u0645 and more"),
         true},
        {"accents written as combining marks", QStringLiteral("Tie\u0301ng Vie\u0323\u0302t"), true},
        {"an emoji sequence", QStringLiteral("Done \U0001F44D\U0001F3FD \U0001F469\u200D\U0001F4BB"), true},
        {"Hebrew", QStringLiteral("\u05e9\u05dc\u05d5\u05dd"), true},
    };
    ShapingAnswer answer(RichMarkdownPresentationStyle::assistant);
    const QFont base = richMarkdownBodyFont(RichMarkdownPresentationStyle::assistant);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeating the text in bold adds a run with a different font, which has to carry the same
        // choice as the plain one.
        answer.show(c.text + QStringLiteral(" **") + c.text + QStringLiteral("**"));
        RichMarkdownInlineText* text = answer.text(0);
        ASSERT_NE(text, nullptr);
        for (const auto& [runText, format] : shapingRuns(text)) {
            EXPECT_EQ(TextShaping::skipsShaping(format.font()), !c.shaped);
        }
        // Drawn with the glyphs Qt chooses for the base font shaped as by default, or unshaped.
        answer.show(c.text);
        // The reference differs from the base font only in its strategy, and the text is shown
        // without the bold half so that one font covers it. Sorting the glyphs on both sides
        // leaves their order out of the comparison.
        QFont reference = base;
        reference.setStyleStrategy(c.shaped ? QFont::PreferDefault : QFont::PreferNoShaping);
        EXPECT_EQ(test::sortedGlyphs(*answer.text(0)->textBrowser()->document()),
                  test::sortedGlyphs(c.text, reference));
    }
}

// Each step passes the whole text so far, as a growing answer would. English that follows the
// Arabic word stays shaped, and the last step, which drops that word, must go back to skipping.
TEST(RichMarkdownShapingTest, AStreamedAnswerIsShapedFromTheDeltaThatNeedsItAndOnlyWhileItDoes) {
    ShapingAnswer answer(RichMarkdownPresentationStyle::assistant);
    const QString english = QStringLiteral("The launch moves a week; ");
    const QString arabic = QStringLiteral("\u0633\u0644\u0627\u0645");
    struct Step {
        QString markdown;
        bool shaped;
    };
    for (const Step& step :
         {Step{english, false}, Step{english + english, false}, Step{english + arabic, true},
          Step{english + arabic + english, true}, Step{english + english, false}}) {
        SCOPED_TRACE(step.markdown.toStdString());
        answer.show(step.markdown);
        for (const auto& [runText, format] : shapingRuns(answer.text(0))) {
            EXPECT_EQ(TextShaping::skipsShaping(format.font()), !step.shaped);
        }
    }
    // A standalone evidence link shows as a label, shaped as its title needs.
    answer.show(QStringLiteral("[") + arabic + QStringLiteral("](corvel://transcript?t=30)"));
    // The label exists when the link makes up the whole text, so it is checked before its font is
    // read. Both links have the same target, which leaves the title as the only thing that can
    // change the outcome.
    ASSERT_NE(answer.text(0)->standaloneLabel(), nullptr);
    EXPECT_FALSE(TextShaping::skipsShaping(answer.text(0)->standaloneLabel()->font()));
    answer.show(QStringLiteral("[Budget](corvel://transcript?t=30)"));
    ASSERT_NE(answer.text(0)->standaloneLabel(), nullptr);
    EXPECT_TRUE(TextShaping::skipsShaping(answer.text(0)->standaloneLabel()->font()));
}
