/*
 * Tests how Markdown becomes widgets and where a click on a link ends up. Most tests of the
 * content view parse Markdown into blocks, hand them to a view in a shown window and then inspect
 * the widget built for each block. Links are followed to one of two recorders, a handler for the
 * app's own links and an opener for web and mail links, so nothing reaches the real desktop. Other
 * tests cover updates in place: streamed answers, remembered heights and a change between light
 * and dark. Events have to be processed between a change and its checks, because layout and
 * restyling may be finished by posted events.
 */
#include "DesignTestSupport.h"
#include "RecordingURLOpener.h"

#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryMarkdownFormatter.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/PointingHandLinkInteraction.h"
#include "ui/design/RichMarkdownBlockQuote.h"
#include "ui/design/RichMarkdownBulletList.h"
#include "ui/design/RichMarkdownChecklist.h"
#include "ui/design/RichMarkdownCodeBlock.h"
#include "ui/design/RichMarkdownContentView.h"
#include "ui/design/RichMarkdownInlineText.h"
#include "ui/design/RichMarkdownOrderedList.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace corvel;
using corvel::test::Host;
using corvel::test::RecordingURLOpener;
using Role = CorvelTheme::Role;
using Route = MarkdownLinkRouting::Route;

namespace {

QList<SummaryContentBlock> parsed(const char* markdown) {
    return SummaryMarkdownFormatter::parseBlocks(QString::fromUtf8(markdown));
}

// A content view in a shown, active host window of the given look.
struct Answer {
    // The starting height of 10 is only a placeholder, which settle() replaces once there are
    // blocks. The host is 20 wider than the view, leaving 10 on each side: a view of 420 spans 10
    // to 430 in a host of 440.
    explicit Answer(bool dark, RichMarkdownPresentationStyle style = RichMarkdownPresentationStyle::assistant,
                    int width = 420)
        : host(dark) {
        view = new RichMarkdownContentView(style, &opener, &host);
        // Records each internal link and returns false. As the routing test shows, a link handled
        // this way still counts as internal and is not passed on to the opener.
        view->setInternalURLHandler([this](const QUrl& url) {
            internal.append(url);
            return false;
        });
        view->setGeometry(10, 10, width, 10);
        host.resize(width + 20, 900);
        host.show();
        QApplication::setActiveWindow(&host);
    }
    void show(const char* markdown) {
        view->setBlocks(parsed(markdown));
        settle();
    }
    // No layout manages the view here, so its height is set by hand: the height for its width when
    // that is positive, otherwise the size hint. A resize can post further layout events that
    // change the height again, hence several rounds with events processed before and after each
    // resize.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            view->resize(view->width(), view->heightForWidth(view->width()) > 0
                                            ? view->heightForWidth(view->width())
                                            : view->sizeHint().height());
            QCoreApplication::processEvents();
        }
    }
    template <typename W>
    W* block(int index) const {
        // Gives null when the block is missing or of another kind, so callers can check the kind
        // and the pointer in one assertion.
        return qobject_cast<W*>(view->blockWidget(index));
    }
    // The middle of the character at `position` of a text's view, in that view's viewport.
    static QPoint pointOf(QTextBrowser* browser, int position) {
        // Takes the cursor rectangles before and after the character and halves the distance:
        // edges at x 40 and 48 give 44. Both edges must lie on the same line, so a character at a
        // line wrap is not a suitable target.
        QTextCursor cursor(browser->document());
        cursor.setPosition(position);
        const QRect left = browser->cursorRect(cursor);
        cursor.setPosition(position + 1);
        const QRect right = browser->cursorRect(cursor);
        return {(left.x() + right.x()) / 2, left.center().y()};
    }

    Host host;
    RecordingURLOpener opener;
    // Links given to the handler, in click order with repeats kept, so tests can check both which
    // link was opened and how often.
    QList<QUrl> internal;
    RichMarkdownContentView* view = nullptr;
};

TEST(MarkdownLinkRoutingTest, OnlyWebAndMailLinksLeaveTheAppAndInternalOnesReachOnlyTheHandler) {
    // The app's own scheme is not enough to be internal: another host, a missing host or a
    // repeated t is ignored. Schemes match in either case, since QUrl lowercases them.
    const std::pair<const char*, Route> cases[] = {
        {"corvel://transcript?t=30", Route::internal},
        {"CORVEL://transcript?t=30", Route::internal},
        {"corvel:anything", Route::ignored},
        {"corvel://settings/delete-all", Route::ignored},
        {"corvel://transcript?t=5&t=6", Route::ignored},
        {"https://corvel.example/a", Route::external},
        {"HTTP://corvel.example", Route::external},
        {"mailto:ann@corvel.example", Route::external},
        {"javascript:alert(1)", Route::ignored},
        {"docs/x", Route::ignored},
        {"file:///etc/passwd", Route::ignored},
        {"ssh://host", Route::ignored},
        {"", Route::ignored},
    };
    // Without a handler the route stays the same. An internal link is still reported as internal,
    // but nothing is called and nothing falls through to the opener.
    for (const bool withHandler : {true, false}) {
        for (const auto& [text, expected] : cases) {
            SCOPED_TRACE(text);
            RecordingURLOpener opener;
            int handled = 0;
            MarkdownLinkRouting::InternalURLHandler handler;
            if (withHandler) {
                handler = [&handled](const QUrl&) {
                    ++handled;
                    return false;
                };
            }
            const QUrl url(QString::fromUtf8(text));
            EXPECT_EQ(MarkdownLinkRouting::open(url, handler, &opener), expected);
            // Exactly one call for an internal link with a handler and none otherwise, so an
            // ignored link must not reach the handler either.
            EXPECT_EQ(handled, withHandler && expected == Route::internal ? 1 : 0);
            EXPECT_EQ(opener.opened, expected == Route::external ? QList<QUrl>{url} : QList<QUrl>{});
        }
    }
}

TEST(MarkdownLinkRoutingTest, MailLinksReachTheDesktopWithoutWhatWouldAttachAFile) {
    // Query items are dropped by their decoded name in any case: att%61ch reads as attach because
    // %61 is the letter a. When the only item goes, the question mark goes with it. A value that
    // says attach is kept, as in subject=attach, and so is an attach item in a web link.
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:ann@x.example?subject=Hi&attach=/etc/passwd&body=B",
         "mailto:ann@x.example?subject=Hi&body=B"},
        {"mailto:ann@x.example?Attachment=file:///home/a/.ssh/id_rsa", "mailto:ann@x.example"},
        {"mailto:ann@x.example?att%61ch=/etc/passwd&cc=b@x.example", "mailto:ann@x.example?cc=b@x.example"},
        {"mailto:ann@x.example?ATTACHMENTS=a&subject=x", "mailto:ann@x.example?subject=x"},
        {"mailto:ann@x.example?subject=attach", "mailto:ann@x.example?subject=attach"},
        {"https://x.example/?attach=1", "https://x.example/?attach=1"},
    };
    for (const auto& [link, opened] : cases) {
        SCOPED_TRACE(link);
        RecordingURLOpener opener;
        // The route stays external even when items were removed: the link is still opened, only in
        // its shortened form.
        EXPECT_EQ(MarkdownLinkRouting::open(QUrl(QString::fromUtf8(link)), {}, &opener), Route::external);
        EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QString::fromUtf8(opened))});
    }
}

TEST(RichMarkdownContentViewTest, FontsAndSpacingFollowTheStyle) {
    // Sizes and gaps are in pixels. The assistant style uses 13 for both body and headings, so
    // there only the weight sets a heading apart.
    struct Case {
        RichMarkdownPresentationStyle style;
        int body;
        int heading;
        int blockGap;
        int rowGap;
    };
    for (const Case& c : {Case{RichMarkdownPresentationStyle::summary, 14, 16, 18, 8},
                          Case{RichMarkdownPresentationStyle::assistant, 13, 13, 10, 6}}) {
        SCOPED_TRACE(c.body);
        Answer answer(false, c.style);
        // A level six heading is the smallest Markdown has, and it must still get the full heading
        // size of the style.
        answer.show("###### Deep heading\n\nBody text\n\n- one\n- two\n- three");
        auto* heading = answer.block<RichMarkdownInlineText>(0);
        auto* body = answer.block<RichMarkdownInlineText>(1);
        auto* list = answer.block<RichMarkdownBulletList>(2);
        ASSERT_TRUE(heading && body && list);
        EXPECT_EQ(heading->textBrowser()->document()->defaultFont().pixelSize(), c.heading);
        EXPECT_EQ(heading->textBrowser()->document()->defaultFont().weight(), QFont::DemiBold);
        EXPECT_EQ(body->textBrowser()->document()->defaultFont().pixelSize(), c.body);
        // QRect::bottom() is the last row inside the rectangle, so one more is subtracted to count
        // the empty rows between. A heading at y 0 with height 20 has bottom 19, and a body at y
        // 30 then gives 30 - 19 - 1 = 10.
        EXPECT_EQ(body->y() - heading->geometry().bottom() - 1, c.blockGap);
        EXPECT_EQ(list->y() - body->geometry().bottom() - 1, c.blockGap);
        // A row is the parent widget of its text, and the gap between items is measured between
        // rows rather than between texts.
        const QWidget* row0 = list->textAt(0)->parentWidget();
        const QWidget* row1 = list->textAt(1)->parentWidget();
        EXPECT_EQ(row1->y() - row0->geometry().bottom() - 1, c.rowGap);
        EXPECT_EQ(list->textAt(0)->x() - list->markerAt(0)->geometry().right() - 1, 8);
    }
}

TEST(RichMarkdownContentViewTest, EmptyAnswerHasNoHeight) {
    // Needs neither a host window nor an opener: the view is never shown and has no link to open.
    RichMarkdownContentView view(RichMarkdownPresentationStyle::assistant, nullptr);
    view.setBlocks({});
    EXPECT_EQ(view.sizeHint().height(), 0);
    EXPECT_EQ(view.blockCount(), 0);
}

TEST(RichMarkdownContentViewTest, ListMarkersNumberFromOneAndChecklistsShowTheirState) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Answer answer(dark);
        // The list is written as 3 and 4 on purpose. The markers count from 1 whatever numbers the
        // source uses.
        answer.show("3. third\n4. fourth\n\n- [x] sent\n- [ ] booked");
        auto* numbers = answer.block<RichMarkdownOrderedList>(0);
        auto* checks = answer.block<RichMarkdownChecklist>(1);
        ASSERT_TRUE(numbers && checks);
        EXPECT_EQ(qobject_cast<QLabel*>(numbers->markerAt(0))->text(), QStringLiteral("1."));
        EXPECT_EQ(qobject_cast<QLabel*>(numbers->markerAt(1))->text(), QStringLiteral("2."));
        // A lower bound rather than an exact width, so that markers with more digits may take more
        // room.
        EXPECT_GE(numbers->markerAt(0)->width(), 20);
        // The marker carries its state as a ballot box character in its accessible name, U+2611
        // when checked and U+2610 when not, so the state does not rest on colour alone.
        EXPECT_EQ(checks->markerAt(0)->accessibleName(), QStringLiteral("\u2611"));
        EXPECT_EQ(checks->markerAt(1)->accessibleName(), QStringLiteral("\u2610"));
        // A point inside the drawn box, in the marker's own coordinates. There the checked box has
        // to match the accent closely, with a tolerance of 6, while the unchecked one must miss it
        // even with a tolerance of 40.
        const QPoint boxMiddle(3, 5);
        EXPECT_TRUE(test::near(answer.host.pixel(checks->markerAt(0), boxMiddle),
                               CorvelTheme::color(Role::accent, dark), 6));
        EXPECT_FALSE(test::near(answer.host.pixel(checks->markerAt(1), boxMiddle),
                                CorvelTheme::color(Role::accent, dark), 40));
    }
}

TEST(RichMarkdownContentViewTest, CodeKeepsItsTextAndLongLinesScrollSideways) {
    Answer answer(true, RichMarkdownPresentationStyle::assistant, 300);
    // Ten characters and then 300 more cannot fit a view 300 pixels wide. The stars around x show
    // that code is not read as Markdown: they must come back unchanged.
    const QString longLine = QStringLiteral("let *x* = ") + QString(300, QLatin1Char('y'));
    // The blocks are built directly instead of parsed, which gives exact control over the
    // language. The second has none and so must have no caption.
    answer.view->setBlocks({SummaryContentBlock::codeBlock(QStringLiteral("python"), longLine),
                            SummaryContentBlock::codeBlock(std::nullopt, QStringLiteral("short"))});
    answer.settle();
    auto* code = answer.block<RichMarkdownCodeBlock>(0);
    auto* plain = answer.block<RichMarkdownCodeBlock>(1);
    ASSERT_TRUE(code && plain);
    ASSERT_NE(code->caption(), nullptr);
    EXPECT_EQ(code->caption()->text(), QStringLiteral("python"));
    EXPECT_EQ(plain->caption(), nullptr);
    EXPECT_EQ(code->codeLabel()->text(), longLine);
    EXPECT_TRUE(code->codeLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // A scroll bar with a maximum above 0 has something to scroll to. The short block must stay at
    // 0, so the range comes from the long line and not from the frame.
    EXPECT_GT(code->scrollArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(plain->scrollArea()->horizontalScrollBar()->maximum(), 0);
    // One line high: it scrolls rather than wraps.
    EXPECT_LT(code->codeLabel()->height(), 3 * code->codeLabel()->fontMetrics().height());
}

TEST(RichMarkdownInlineTextTest, InternalLinksMakeTextUnselectableAndUnderlineOnHover) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Answer answer(dark);
        // Positions below count in the shown text, where the marks are gone. In "See the budget
        // and more" the link starts at 4 and "more" at 19, so 5 is in the link and 20 in the
        // strong part. In "Read docs" 6 is in the link, and in "quoted strong text" 8 is in the
        // strong word.
        answer.show("See [the budget](corvel://transcript?t=30) and **more**\n\n"
                    "Read [docs](https://corvel.example/docs)\n\n"
                    "> quoted **strong** text");
        auto* internal = answer.block<RichMarkdownInlineText>(0);
        auto* web = answer.block<RichMarkdownInlineText>(1);
        auto* quote = answer.block<RichMarkdownBlockQuote>(2);
        ASSERT_TRUE(internal && web && quote);
        EXPECT_TRUE(internal->hasInternalLink());
        // One internal link makes the whole text unselectable, including the words around it. A
        // web link leaves the text selectable.
        EXPECT_FALSE(internal->textBrowser()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        EXPECT_TRUE(web->textBrowser()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

        // Colours: the internal link in the body colour, the web link in the accent, strong in text.
        const auto colorAt = [](RichMarkdownInlineText* text, int position) {
            QTextCursor cursor(text->textBrowser()->document());
            // QTextCursor::charFormat() describes the character before the cursor, so the cursor
            // goes one past the character asked about.
            cursor.setPosition(position + 1);
            return cursor.charFormat().foreground().color();
        };
        EXPECT_EQ(colorAt(internal, 5), CorvelTheme::color(Role::textBody, dark));
        EXPECT_EQ(colorAt(internal, 20), CorvelTheme::color(Role::text, dark));
        EXPECT_EQ(colorAt(web, 6), CorvelTheme::color(Role::accent, dark));
        EXPECT_EQ(colorAt(quote->text(), 8), CorvelTheme::color(Role::text, dark));

        // Hover anywhere over the text underlines the internal link, and only in the active window.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        // The point (2, 2) is near the corner of the text, ahead of the link, which shows that the
        // pointer need not be on the link itself.
        QApplication::sendEvent(internal->textBrowser()->viewport(), &enter);
        EXPECT_TRUE(internal->isHovering());
        ASSERT_EQ(internal->textBrowser()->extraSelections().size(), 1);
        EXPECT_EQ(internal->textBrowser()->extraSelections().front().cursor.selectedText(),
                  QStringLiteral("the budget"));
        // The underline is an extra selection laid over the text, so hovering does not change the
        // formats stored in the document.
        EXPECT_TRUE(internal->textBrowser()->extraSelections().front().format.fontUnderline());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(internal->textBrowser()->viewport(), &leave);
        EXPECT_TRUE(internal->textBrowser()->extraSelections().isEmpty());
        QApplication::sendEvent(web->textBrowser()->viewport(), &enter);
        EXPECT_TRUE(web->textBrowser()->extraSelections().isEmpty());

        // Clicking a link routes it.
        QTextBrowser* browser = internal->textBrowser();
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, Answer::pointOf(browser, 6));
        EXPECT_EQ(answer.internal, QList<QUrl>{QUrl(QStringLiteral("corvel://transcript?t=30"))});
        QTest::mouseClick(web->textBrowser()->viewport(), Qt::LeftButton, {},
                          Answer::pointOf(web->textBrowser(), 6));
        EXPECT_EQ(answer.opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://corvel.example/docs"))});
        // Still the one entry from the first click: the web link went to the opener without also
        // reaching the handler.
        EXPECT_EQ(answer.internal.size(), 1);
    }
}

TEST(RichMarkdownInlineTextTest, ClickingAForgedInternalLinkOpensNothingSanitisedOrNot) {
    const QList<SpeakerTurn> turns{{QStringLiteral("Ana"), QStringLiteral("Budget"), 0.0, 60.0}};
    // Different ways to write a link: angle brackets, a title, an escaped bracket, an autolink and
    // a colon as a character reference. The last three use the transcript address, and only t=30
    // is acceptable: 90 lies past the end at 60, and a repeated t is refused.
    const char* const forms[] = {
        "[x](<corvel://settings/delete-all>)",    "[x](corvel://settings/delete-all \"Open\")",
        "[a\\]b](corvel://settings/delete-all)",  "<corvel://settings/delete-all>",
        "[x](corvel&#58;//settings/delete-all)",  "[late](corvel://transcript?t=90)",
        "[twice](<corvel://transcript?t=5&t=6>)", "[held](<corvel://transcript?t=30>)",
    };
    for (const bool sanitised : {false, true}) {
        Answer answer(false);
        QList<double> opened;
        // Replaces the recording handler from Answer with the real transcript one, which reads the
        // turns and the length of 60 through callbacks. Only the times it accepts end up in the
        // list.
        answer.view->setInternalURLHandler(MarkdownLinkRouting::transcriptLinkHandler(
            [&turns] { return turns; }, [] { return std::optional<double>(60.0); },
            [&opened](const SummaryEvidenceTarget& target) { opened.append(target.time); }));
        QString markdown;
        for (const char* form : forms) {
            // The word in front keeps each link from standing alone in its paragraph. A standalone
            // link may become a label with no browser, and the loop below needs a browser for
            // every block.
            markdown += QStringLiteral("Before ") + QString::fromUtf8(form) + QStringLiteral("\n\n");
        }
        if (sanitised) {
            markdown = SummaryEvidenceLink::sanitizeMarkdown(markdown, turns, 60.0);
        }
        answer.view->setBlocks(SummaryMarkdownFormatter::parseBlocks(markdown));
        answer.settle();
        // One block per form in both runs, so sanitising may take away links but not the
        // paragraphs that hold them.
        ASSERT_EQ(answer.view->blockCount(), static_cast<int>(std::size(forms)));
        int internalAnchors = 0;
        for (int i = 0; i < answer.view->blockCount(); ++i) {
            QTextBrowser* browser = answer.block<RichMarkdownInlineText>(i)->textBrowser();
            for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    if (it.fragment().charFormat().isAnchor()) {
                        ++internalAnchors;
                        // A fragment's position counts from the start of the document, which is
                        // what pointOf() expects, so this clicks the first character of the link.
                        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {},
                                          Answer::pointOf(browser, it.fragment().position()));
                    }
                }
            }
        }
        SCOPED_TRACE(sanitised);
        // Unsanitised, every form is a link and is clicked; sanitised, only the held moment is.
        EXPECT_EQ(internalAnchors, sanitised ? 1 : static_cast<int>(std::size(forms)));
        // The same result in both runs. Even when all eight forms are present as links and
        // clicked, only t=30 gets through, and exactly once.
        EXPECT_EQ(opened, QList<double>{30.0});
        EXPECT_TRUE(answer.opener.opened.isEmpty());
    }
}

TEST(RichMarkdownInlineTextTest, BlockSyntaxInsideATextStaysAsWritten) {
    Answer answer(false);
    // Built directly, because the block parser would turn a leading dash into a list. Inside a
    // block only inline marks count: the tildes are consumed as strikethrough, while the dash and
    // the hash stay in the text.
    answer.view->setBlocks({SummaryContentBlock::paragraph(QStringLiteral("- not a list ~~gone~~")),
                            SummaryContentBlock::heading(QStringLiteral("# kept"))});
    answer.settle();
    EXPECT_EQ(answer.block<RichMarkdownInlineText>(0)->textBrowser()->toPlainText(),
              QStringLiteral("- not a list gone"));
    EXPECT_EQ(answer.block<RichMarkdownInlineText>(1)->textBrowser()->toPlainText(),
              QStringLiteral("# kept"));
}

TEST(RichMarkdownInlineTextTest, AStandaloneEvidenceLinkIsALinkLabelThatOpensOnAReleaseInside) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Answer answer(dark);
        // Only the first paragraph becomes a label: spaces around the link do not matter, and the
        // bold marks are dropped from its name. The second has words after the link and the third
        // a negative time, so both stay ordinary text in a browser.
        answer.show("  [**Budget** approved](corvel://transcript?t=30)  \n\n"
                    "[Budget](corvel://transcript?t=30) later\n\n"
                    "[Bad time](corvel://transcript?t=-1)");
        auto* standalone = answer.block<RichMarkdownInlineText>(0);
        ASSERT_TRUE(standalone);
        PointingHandLinkInteraction* label = standalone->standaloneLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->labelText(), QStringLiteral("Budget approved"));
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        // The label is no wider than its text needs, so the empty space to the right of it in the
        // row does not act as a link.
        EXPECT_LE(label->width(), label->sizeHint().width());
        ASSERT_NE(answer.block<RichMarkdownInlineText>(1)->textBrowser(), nullptr);
        ASSERT_NE(answer.block<RichMarkdownInlineText>(2)->textBrowser(), nullptr);

        // Pressed on it, dragged off, released outside: nothing.
        const QPoint inside(3, label->height() / 2);
        QTest::mousePress(label, Qt::LeftButton, {}, inside);
        // This release also ends the press, which is why the next one, though inside the label,
        // has no press to complete.
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() + 40, inside.y()));
        EXPECT_TRUE(answer.internal.isEmpty());
        // A release inside without a press on it: nothing.
        QTest::mouseRelease(label, Qt::LeftButton, {}, inside);
        EXPECT_TRUE(answer.internal.isEmpty());
        QTest::mouseClick(label, Qt::LeftButton, {}, inside);
        EXPECT_EQ(answer.internal, QList<QUrl>{QUrl(QStringLiteral("corvel://transcript?t=30"))});

        // Hover underlines the whole label, only while the window is active.
        const QPointF at = inside;
        QEnterEvent enter(at, at, at);
        QApplication::sendEvent(label, &enter);
        EXPECT_TRUE(label->isHovering());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        EXPECT_FALSE(label->isHovering());

        // Accessible as a link whose press action opens it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        // Qt keeps the interface and owns it, so it must not be deleted here.
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Budget approved"));
        ASSERT_NE(accessible->actionInterface(), nullptr);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Two entries: one from the mouse click and one from the press action, which takes the
        // same route to the handler.
        EXPECT_EQ(answer.internal.size(), 2);
        EXPECT_TRUE(answer.opener.opened.isEmpty());
    }
}

// A freshly made text of the same font and Markdown, asked once at `width`: what a remembered height
// must match.
int freshInlineTextHeight(const QFont& font, const QString& markdown, int width) {
    // Has no history and no parent, so its height has to be worked out from the font and text
    // alone.
    RichMarkdownInlineText fresh;
    fresh.setBaseFont(font);
    fresh.setText(markdown);
    return fresh.heightForWidth(width);
}

TEST(RichMarkdownInlineTextTest, RememberedHeightsFollowTextWidthFontLanguageAndLook) {
    Host host(false);
    auto* text = host.place(new RichMarkdownInlineText, QSize(300, 40));
    QFont font = text->font();
    font.setPixelSize(13);
    text->setBaseFont(font);
    const QString english = QStringLiteral("We agreed to **ship on Friday**, after the review. ");
    text->setText(english.repeated(3));
    host.resize(400, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // The change runs first and the height is then asked at the given width. An empty change tests
    // only the new width.
    struct Step {
        const char* name;
        std::function<void()> change;
        int width;
    };
    // The order matters, as each step starts from what the one before it left. Width 140 is first
    // asked with three sentences and again after the text has grown to nine, so a height
    // remembered from the shorter text would be wrong there.
    const QList<Step> steps = {
        {"the shown width", [] {}, 300},
        {"another width", [] {}, 140},
        {"the text grows as a streamed answer does", [&] { text->setText(english.repeated(9)); }, 300},
        {"the same width again after growing", [] {}, 140},
        {"the view is resized to a width asked before", [&] { text->resize(140, text->height()); }, 140},
        {"a larger font",
         [&] {
             // The font is captured by reference, so the fresh text measured below uses the larger
             // size from this step on as well.
             font.setPixelSize(22);
             text->setBaseFont(font);
         },
         140},
        {"another language's text",
         [&] {
             text->setText(
                 QStringLiteral("Kami sepakat **merilis hari Jumat**, setelah tinjauan. ").repeated(9));
         },
         300},
        {"a change of look rebuilds the text", [&] { host.setPalette(Host(true).palette()); }, 300},
        {"the text shrinks", [&] { text->setText(QStringLiteral("Short.")); }, 140},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        QCoreApplication::processEvents();
        // Asked twice, as layouts do: the second answer comes from memory and must still be right.
        const int expected = freshInlineTextHeight(font, text->text(), step.width);
        EXPECT_EQ(text->heightForWidth(step.width), expected);
        EXPECT_EQ(text->heightForWidth(step.width), expected);
    }
    // The remembered heights are told apart by width: the narrow text is taller than the wide one.
    text->setText(english.repeated(9));
    // Guards against a memory that ignores the width: it would give the same height for 140 and
    // 300.
    EXPECT_GT(text->heightForWidth(140), text->heightForWidth(300));
}

TEST(RichMarkdownContentViewTest, StreamingReRendersOnlyTheTail) {
    Answer answer(false);
    answer.show("## Decisions\n\nShip the beta\n\n- first");
    QWidget* heading = answer.view->blockWidget(0);
    auto* paragraph = answer.block<RichMarkdownInlineText>(1);
    auto* list = answer.block<RichMarkdownBulletList>(2);
    ASSERT_TRUE(heading && paragraph && list);
    // A document's revision grows when it is edited, so an equal number later means it was left
    // alone and not just set to the same content again.
    const int paragraphRevision = paragraph->textBrowser()->document()->revision();
    RichMarkdownInlineText* firstRow = list->textAt(0);
    const int firstRowRevision = firstRow->textBrowser()->document()->revision();

    // Adds a row to the last block and a new block after it. The blocks before keep their widgets,
    // and within the list the first row keeps its text as well.
    answer.show("## Decisions\n\nShip the beta\n\n- first\n- second **bold**\n\n> tail");
    EXPECT_EQ(answer.view->blockWidget(0), heading);
    EXPECT_EQ(answer.view->blockWidget(1), paragraph);
    EXPECT_EQ(answer.view->blockWidget(2), list);
    EXPECT_EQ(paragraph->textBrowser()->document()->revision(), paragraphRevision);
    EXPECT_EQ(list->textAt(0), firstRow);
    EXPECT_EQ(firstRow->textBrowser()->document()->revision(), firstRowRevision);
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(answer.view->blockCount(), 4);
    ASSERT_NE(answer.block<RichMarkdownBlockQuote>(3), nullptr);

    // A block that changes kind is replaced; the ones after it go when the answer shrinks.
    answer.show("## Decisions\n\n- now a list");
    // The heading did not change and keeps its widget. Block 1 turned from a paragraph into a list
    // and gets a new one, and blocks 2 and 3 are gone. The earlier paragraph and list pointers
    // must not be used from here on.
    EXPECT_EQ(answer.view->blockWidget(0), heading);
    EXPECT_NE(answer.block<RichMarkdownBulletList>(1), nullptr);
    EXPECT_EQ(answer.view->blockCount(), 2);
}

TEST(RichMarkdownContentViewTest, InABoxLayoutEveryStreamedBlockIsAsTallAsItsText) {
    // As a window hosts it: in a box layout of a shown window, the answer streaming in afterwards.
    Host host(false);
    auto* layout = new QVBoxLayout(&host);
    RecordingURLOpener opener;
    auto* view = new RichMarkdownContentView(RichMarkdownPresentationStyle::assistant, &opener);
    layout->addWidget(view);
    // The stretch takes the spare height of the window, so the view has to ask for the height it
    // needs itself.
    layout->addStretch(1);
    host.resize(440, 700);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QString markdown =
        QStringLiteral("## Decisions\n\nThe team agreed to ship the beta on Friday, once the "
                       "review is done and the numbers are in.\n\n"
                       "> Not before the review.\n\n- first\n- second\n");
    // Steps of seven characters cut the Markdown anywhere, also inside marks and words: the first
    // pieces are "#" and "## Decis". A block may therefore change its kind or height while it
    // arrives.
    for (qsizetype end = 1; end <= markdown.size(); end += 7) {
        view->setBlocks(SummaryMarkdownFormatter::parseBlocks(markdown.left(end)));
        QCoreApplication::processEvents();
    }
    // The loop can stop short of the end when the length does not fit its steps, so the complete
    // text is set once more.
    view->setBlocks(SummaryMarkdownFormatter::parseBlocks(markdown));
    QCoreApplication::processEvents();
    // A second round, because handling the first layout request can post another one.
    QCoreApplication::processEvents();

    ASSERT_EQ(view->blockCount(), 4);
    // Starts at -1 so that a first block at y 0 passes. After that each block must begin below the
    // last row of the one before, which rules out overlaps.
    int previousBottom = -1;
    for (int i = 0; i < view->blockCount(); ++i) {
        SCOPED_TRACE(i);
        const QWidget* block = view->blockWidget(i);
        EXPECT_GE(block->height(), block->fontMetrics().height());
        EXPECT_GT(block->y(), previousBottom);
        previousBottom = block->geometry().bottom();
    }
    EXPECT_LE(previousBottom, view->height());
    // The text fills its block: nothing is cut off or scrolled away.
    auto* paragraph = qobject_cast<RichMarkdownInlineText*>(view->blockWidget(1));
    ASSERT_NE(paragraph, nullptr);
    EXPECT_EQ(paragraph->textBrowser()->height(), paragraph->height());
    // A maximum of 0 means there is nothing to scroll to, so the whole text is visible inside the
    // browser.
    EXPECT_EQ(paragraph->textBrowser()->verticalScrollBar()->maximum(), 0);
    // The paragraph is too long for one line in this window, so a height of a single line would
    // mean it was measured before wrapping.
    EXPECT_GE(paragraph->height(), 2 * paragraph->fontMetrics().height());
}

TEST(RichMarkdownContentViewTest, ASchemeSwitchRecoloursBuiltText) {
    Answer answer(false);
    answer.show("**strong** body");
    auto* text = answer.block<RichMarkdownInlineText>(0);
    ASSERT_TRUE(text);
    // Child widgets inherit the palette of the host, so the change reaches the text without new
    // blocks being set.
    answer.host.setPalette(Host(true).palette());
    QCoreApplication::processEvents();
    QTextCursor cursor(text->textBrowser()->document());
    // In "strong body" the character before position 2 is in the strong word, and the one before
    // position 10 is in "body". The two have different colour roles, and both must now show the
    // dark values.
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().foreground().color(), CorvelTheme::color(Role::text, true));
    cursor.setPosition(10);
    EXPECT_EQ(cursor.charFormat().foreground().color(), CorvelTheme::color(Role::textBody, true));
}

} // namespace
