/*
 * Drives the transcript text view through its `Inputs` and checks what a reader would get:
 * highlights, scroll position, painted pixels and copied text. Most tests build a view, let its
 * queued work run, change the inputs and pass them to `setInputs`, then compare the view with what
 * it was before. Scrolls and long texts finish on later turns of the event loop, so the tests wait
 * with `spinUntil` before judging them. The last parts check the resolver that decides when
 * following stops or resumes, the observer that reports it, and texts too large to load in one
 * step.
 */
#include "DesignTestSupport.h"

#include "ui/design/CorvelTheme.h"
#include "ui/design/TranscriptScrollFollowResolver.h"
#include "ui/design/TranscriptScrollObserver.h"
#include "ui/shared/MeetingNoteTextView.h"

#include "support/Coro.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace corvel;
using Inputs = MeetingNoteTextView::Inputs;

namespace {

// Positions count UTF-16 units of the source text, as `QString::indexOf` gives them. The segment
// is the same for every match, so tests that select one by `id()` give each match its own index.
TranscriptSearchMatch match(qsizetype location, qsizetype length, qsizetype index = 0) {
    TranscriptSearchMatch found;
    found.segmentID = QStringLiteral("plain");
    found.matchIndex = index;
    found.location = location;
    found.length = length;
    return found;
}

// Each line ends in a newline, so the document has one more block than `count`, an empty one at
// the end.
QString lines(int count, const QString& prefix = QStringLiteral("Line")) {
    QString text;
    for (int index = 0; index < count; ++index) {
        text += prefix + QLatin1Char(' ') + QString::number(index) + QStringLiteral(" of the transcript\n");
    }
    return text;
}

// A shown view of a fixed size, as a transcript tab holds it.
std::unique_ptr<MeetingNoteTextView> shownView(const Inputs& inputs) {
    // One round of events is enough for the show, but a scroll to the end may still be pending
    // afterwards; tests that depend on it wait for `isScrollPending` to clear.
    auto view = std::make_unique<MeetingNoteTextView>(inputs);
    view->resize(420, 240);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

bool atEnd(const MeetingNoteTextView& view) {
    const QScrollBar* bar = view.verticalScrollBar();
    // A text that fits has value 0 and maximum 0, which would pass for the end without the first
    // condition.
    return bar->maximum() > 0 && bar->value() == bar->maximum();
}

} // namespace

TEST(MeetingNoteTextViewTest, HighlightsLandOnTheMatchedCharactersAfterAnEmojiAndAfterCRLF) {
    const QString text = QStringLiteral("Hi \U0001F600 team\r\nnext: team\r\n\r\nlast team");
    // The emoji and each CRLF take two units in the source, so the matches start at 6, 18 and 31.
    // In the document a line break is one position, which puts the same words at 6, 17 and 28: the
    // view has to take off one for each CRLF before a match.
    const qsizetype first = text.indexOf(QStringLiteral("team"));
    const qsizetype second = text.indexOf(QStringLiteral("team"), first + 1);
    const qsizetype third = text.lastIndexOf(QStringLiteral("team"));
    Inputs inputs{text, {match(first, 4, 0), match(second, 4, 1), match(third, 4, 2)}, std::nullopt};
    inputs.selectedSearchMatchID = inputs.searchMatches[1].id();
    const auto view = shownView(inputs);
    const QList<QTextEdit::ExtraSelection> highlights = view->extraSelections();
    ASSERT_EQ(highlights.size(), 3);
    for (const QTextEdit::ExtraSelection& highlight : highlights) {
        EXPECT_EQ(highlight.cursor.selectedText(), QStringLiteral("team"));
    }
    EXPECT_EQ(highlights[1].format.background().color(),
              MeetingNoteTextView::selectedMatchColor(view->palette()));
    EXPECT_TRUE(highlights[1].format.fontUnderline());
    EXPECT_EQ(highlights[0].format.background().color(), MeetingNoteTextView::matchColor(view->palette()));
    EXPECT_FALSE(highlights[0].format.fontUnderline());
    // Three CRLFs make four blocks, one of them the empty line; a carriage return kept as a break
    // of its own would make more.
    EXPECT_EQ(view->document()->blockCount(), 4);
}

namespace {

// WCAG contrast of two opaque colours.
double highlightContrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is made linear first, then weighted. The weights add up to
    // 1, so white has 1 and black 0.
    const auto luminance = [](const QColor& color) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter: black and
    // white give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace

TEST(MeetingNoteTextViewTest, MatchedTextStaysLegibleOnBothHighlightsInBothLooks) {
    const QString text = QStringLiteral("budget and budget");
    Inputs inputs{text, {match(0, 6, 0), match(11, 6, 1)}, std::nullopt};
    inputs.selectedSearchMatchID = inputs.searchMatches[1].id();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::Host host(dark);
        // The host hands its palette down to the view, so the loop tests the same view in both
        // looks.
        auto* view = host.place(new MeetingNoteTextView(inputs), QSize(420, 120));
        QCoreApplication::processEvents();
        const QPalette& palette = view->palette();
        const QColor canvas = CorvelTheme::color(CorvelTheme::Role::canvas, palette);
        const QColor textColor = CorvelTheme::color(CorvelTheme::Role::text, palette);
        const QList<QTextEdit::ExtraSelection> highlights = view->extraSelections();
        ASSERT_EQ(highlights.size(), 2);
        for (const QTextEdit::ExtraSelection& highlight : highlights) {
            EXPECT_EQ(highlight.format.foreground().color(), textColor);
            // The highlight's own colours, laid over the canvas, keep the text above 4.5:1.
            const QColor shown = test::blended(highlight.format.background().color(), canvas);
            EXPECT_GE(highlightContrast(textColor, shown), 4.5) << shown.name().toStdString();
        }
        // The body colour would not be: over the dark yellow it falls to about 3.3:1.
        if (dark) {
            const QColor yellow = test::blended(MeetingNoteTextView::matchColor(palette), canvas);
            EXPECT_LT(highlightContrast(CorvelTheme::color(CorvelTheme::Role::textBody, palette), yellow),
                      4.5);
        }
    }
}

TEST(MeetingNoteTextViewTest, RangesOutsideTheTextAreNeitherHighlightedNorScrolledTo) {
    const QString text = lines(200);
    constexpr qsizetype kHuge = std::numeric_limits<qsizetype>::max();
    // In order: a negative start, a negative length, a range ending one character past the text,
    // and two whose end does not fit the type. `kHuge - 1 + 4` and `4 + kHuge` overflow, so a
    // bounds check cannot rely on adding start and length.
    const QList<TranscriptSearchMatch> bad{match(-1, 3, 0), match(5, -2, 1), match(text.size() - 2, 3, 2),
                                           match(kHuge - 1, 4, 3), match(4, kHuge, 4)};
    for (const TranscriptSearchMatch& wrong : bad) {
        SCOPED_TRACE(wrong.id().toStdString());
        // A good match stands beside the bad one, so a count of 1 shows that just the bad one was
        // dropped. The bad one is also the selected match, so a scroll to it would move the bar
        // away from 0.
        Inputs inputs{text, {match(0, 4, 9), wrong}, wrong.id()};
        const auto view = shownView(inputs);
        EXPECT_EQ(view->highlightCount(), 1);
        EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    }
}

TEST(MeetingNoteTextViewTest, ChangingTheSelectedMatchScrollsItIntoViewWithoutJumpingToTheEnd) {
    const QString text = lines(300);
    const qsizetype early = text.indexOf(QStringLiteral("Line 20 "));
    const qsizetype middle = text.indexOf(QStringLiteral("Line 150 "));
    Inputs inputs{text, {match(early, 4, 0), match(middle, 4, 1)}, QString()};
    inputs.selectedSearchMatchID = inputs.searchMatches[0].id();
    const auto view = shownView(inputs);
    const int earlyValue = view->verticalScrollBar()->value();
    inputs.selectedSearchMatchID = inputs.searchMatches[1].id();
    view->setInputs(inputs);
    const int middleValue = view->verticalScrollBar()->value();
    EXPECT_GT(middleValue, earlyValue);
    EXPECT_LT(middleValue, view->verticalScrollBar()->maximum());
    const QTextCursor selected = view->extraSelections()[1].cursor;
    // `cursorRect` is in viewport coordinates, so a rectangle between 0 and the viewport's height
    // is on screen.
    const QRect shown = view->cursorRect(selected);
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), view->viewport()->height());
    EXPECT_TRUE(view->extraSelections()[1].format.fontUnderline());
    EXPECT_FALSE(view->extraSelections()[0].format.fontUnderline());
}

TEST(MeetingNoteTextViewTest, AnIdenticalUpdateKeepsTextSelectionAndScroll) {
    Inputs inputs{lines(200), {match(0, 4)}, std::nullopt};
    const auto view = shownView(inputs);
    // Half way down, so a reset to either end would show.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    QTextCursor selection(view->document());
    selection.setPosition(40);
    selection.setPosition(90, QTextCursor::KeepAnchor);
    view->setTextCursor(selection);
    // The revision rises with every edit of the document, so an equal one shows that the text was
    // not set again, even to the same contents.
    const int revision = view->document()->revision();
    // Read after the selection is made, because setting the cursor can scroll the view.
    const int value = view->verticalScrollBar()->value();
    view->setInputs(inputs);
    EXPECT_EQ(view->document()->revision(), revision);
    EXPECT_EQ(view->verticalScrollBar()->value(), value);
    EXPECT_EQ(view->textCursor().selectionStart(), 40);
    EXPECT_EQ(view->textCursor().selectionEnd(), 90);
}

TEST(MeetingNoteTextViewTest, LiveTextIsAppendedAndFollowedWhilePinnedButNotAfterTheReaderScrollsUp) {
    Inputs inputs{lines(100), {}, std::nullopt, true, true};
    const auto view = shownView(inputs);
    // The scroll to the end happens on a later turn, so the position means nothing until none is
    // pending.
    ASSERT_TRUE(test::spinUntil([&] { return !view->isScrollPending(); }));
    EXPECT_TRUE(atEnd(*view));
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QTextBlock firstBlock = view->document()->firstBlock();

    inputs.markdown += lines(20, QStringLiteral("More"));
    view->setInputs(inputs);
    // Appended, not replaced: the first line is the same block.
    EXPECT_EQ(view->document()->firstBlock(), firstBlock);
    EXPECT_EQ(view->document()->toPlainText(), inputs.markdown);
    ASSERT_TRUE(test::spinUntil([&] { return !view->isScrollPending(); }));
    EXPECT_TRUE(atEnd(*view));

    // The reader scrolls up: following stops and the host is told.
    QSignalSpy pinned(view.get(), &MeetingNoteTextView::pinnedToBottomChanged);
    // `triggerAction` moves the bar as a click beside its handle does and emits `actionTriggered`,
    // which `setValue` does not. The next test uses `setValue` for a move that is not the
    // reader's.
    view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_TRUE(test::spinUntil([&] { return pinned.count() == 1; }));
    EXPECT_FALSE(pinned.at(0).at(0).toBool());
    EXPECT_FALSE(view->isPinnedToBottom());
    // The test plays the host here: told that the reader has left the end, it turns following off
    // before more text arrives.
    inputs.followsLiveTranscript = false;
    inputs.markdown += lines(20, QStringLiteral("Later"));
    // The new lines go in below, so the reader's place is kept when the bar's value stays the same
    // while its maximum grows.
    const int readerPosition = view->verticalScrollBar()->value();
    view->setInputs(inputs);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->verticalScrollBar()->value(), readerPosition);
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // Back at the end by hand: following resumes.
    view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    // The inputs still say not to follow, so this second signal comes from the scroll alone.
    ASSERT_TRUE(test::spinUntil([&] { return pinned.count() == 2; }));
    EXPECT_TRUE(pinned.at(1).at(0).toBool());
}

TEST(MeetingNoteTextViewTest, TheTokenJumpsToTheEndOnlyWhilePinnedAndOnlyWithLiveFollowing) {
    Inputs inputs{lines(150), {}, std::nullopt, true, true};
    const auto view = shownView(inputs);
    ASSERT_TRUE(test::spinUntil([&] { return !view->isScrollPending(); }));
    // A programmatic move does not count as the reader leaving.
    view->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isPinnedToBottom());
    // Text and flags are unchanged, so the token is the one difference that can bring the view
    // from 0 back to the end.
    inputs.scrollToBottomToken = 1;
    view->setInputs(inputs);
    ASSERT_TRUE(test::spinUntil([&] { return !view->isScrollPending(); }));
    EXPECT_TRUE(atEnd(*view));

    // Following goes off in an update of its own, and the bar is put to 0 after it. That leaves
    // the new token as the only change in the last update, and it must not move the view.
    inputs.followsLiveTranscript = false;
    view->setInputs(inputs);
    view->verticalScrollBar()->setValue(0);
    inputs.scrollToBottomToken = 2;
    view->setInputs(inputs);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);

    // The fourth input is false here, where the views above had true: this view starts at the top
    // and stays there, even as text is added.
    Inputs still{lines(150), {}, std::nullopt, false, true};
    const auto quiet = shownView(still);
    QCoreApplication::processEvents();
    EXPECT_EQ(quiet->verticalScrollBar()->value(), 0);
    still.markdown += lines(5);
    quiet->setInputs(still);
    QCoreApplication::processEvents();
    EXPECT_EQ(quiet->verticalScrollBar()->value(), 0);
}

TEST(MeetingNoteTextViewTest, ShortTextStaysAtTheTopAndRemovingTheViewCancelsAPendingScroll) {
    Inputs inputs{QStringLiteral("Just one line"), {}, std::nullopt, true, true};
    const auto view = shownView(inputs);
    ASSERT_TRUE(test::spinUntil([&] { return !view->isScrollPending(); }));
    // One line fits the view, so the end is also the top.
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);

    // The scroll is queued by the constructor, before the view is ever shown.
    auto pending = std::make_unique<MeetingNoteTextView>(Inputs{lines(50), {}, std::nullopt, true, true});
    EXPECT_TRUE(pending->isScrollPending());
    // The view goes while its scroll is still queued. The round of events after it gives a
    // leftover call its chance to run; there is no expectation to fail, a call into the deleted
    // view would show as a crash.
    pending.reset();
    QCoreApplication::processEvents();
}

TEST(MeetingNoteTextViewTest, ItDrawsNoBackgroundSoTheHostsSurfaceShowsAroundItsText) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::Host host(dark);
        // A surface no palette role has, so any fill of the view's own would show over it.
        const QColor surface(200, 40, 90);
        auto* panel = host.place(new QWidget, QSize(440, 260));
        QPalette panelPalette = panel->palette();
        panelPalette.setColor(QPalette::Window, surface);
        panel->setPalette(panelPalette);
        panel->setAutoFillBackground(true);
        auto* view = new MeetingNoteTextView(Inputs{lines(2), {}, std::nullopt, false, false}, panel);
        view->setGeometry(10, 10, 420, 240);
        view->show();
        // Were the view's base colour close to the surface, the pixel checks below would pass even
        // with a background drawn.
        ASSERT_FALSE(test::near(view->palette().color(QPalette::Base), surface));
        // Left of the column, and below the two lines.
        EXPECT_TRUE(test::near(host.pixel(view, QPoint(4, 120)), surface));
        EXPECT_TRUE(test::near(host.pixel(view, QPoint(200, 200)), surface));
        // The text itself is drawn.
        const QImage shown = host.grab().toImage();
        const QPoint origin = view->mapTo(&host, QPoint(0, 0));
        // Counts the points in the top 60 rows that differ from the surface by more than 40 in
        // some channel, so faint glyph edges are left out.
        int inked = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < view->width(); ++x) {
                // Steps in logical points and scales each to device pixels, so the count does not
                // grow with the screen's pixel ratio.
                const QPoint at = (origin + QPoint(x, y)) * shown.devicePixelRatio();
                inked += test::near(shown.pixelColor(at), surface, 40) ? 0 : 1;
            }
        }
        EXPECT_GT(inked, 50);
    }
}

TEST(TranscriptScrollFollowResolverTest, OnlyAnUpwardUserScrollAwayFromTheEndStopsFollowing) {
    struct Case {
        bool pinned;
        bool following;
        bool upward;
        std::optional<bool> change;
    };
    // Rows one and two: at the end and not yet following, it starts, whichever way the scroll
    // went. Row three: already following at the end, nothing changes. Row four is the one that
    // stops: off the end by an upward scroll. Row five is off the end without one, as when text
    // grows below, and keeps following. Row six was not following, so there is nothing to stop.
    const QList<Case> cases{
        {true, false, false, true}, {true, false, true, true},          {true, true, true, std::nullopt},
        {false, true, true, false}, {false, true, false, std::nullopt}, {false, false, true, std::nullopt},
    };
    for (const Case& item : cases) {
        TranscriptScrollFollowResolver resolver{item.following};
        EXPECT_EQ(resolver.resolve(item.pinned, item.upward), item.change);
        // The resolver keeps its own state: the change if there was one, otherwise what it started
        // with.
        EXPECT_EQ(resolver.isFollowingLatest, item.change.value_or(item.following));
    }
}

TEST(TranscriptScrollObserverTest, DisabledOrDetachedItObservesNothing) {
    Inputs inputs{lines(50), {}, std::nullopt, false, true};
    const auto view = shownView(inputs);
    TranscriptScrollObserver observer;
    // With false as the second argument, a round of events must not start the observing. The
    // `attach` below passes true, and there it starts on a later turn, hence the wait.
    observer.attach(view.get(), false, true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(observer.isObserving());
    QSignalSpy changed(&observer, &TranscriptScrollObserver::pinnedToBottomChanged);
    // It is given the viewport, not the view, and must still notice the view's scroll bar.
    observer.attach(view->viewport(), true, false);
    ASSERT_TRUE(test::spinUntil([&] { return observer.isObserving(); }));
    QCoreApplication::processEvents();
    // The view rests at the top and the observer was not following, so starting to observe has
    // nothing to report.
    EXPECT_EQ(changed.count(), 0);
    // Reaching the end turns following on, whoever scrolled.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    ASSERT_TRUE(test::spinUntil([&] { return changed.count() == 1; }));
    observer.detach();
    EXPECT_FALSE(observer.isObserving());
    // Detaching ends the observing but keeps the last answer.
    EXPECT_TRUE(observer.isFollowingLatest());
}

// A note of one enormous paragraph: its start shows at once, the rest comes over the following turns
// in paragraphs the layout handles in small pieces, and what the reader gets (the highlight, the
// scroll to the match, a copy) is the text as written.
TEST(MeetingNoteTextViewTest, AHugeParagraphShowsItsStartAtOnceAndTheRestOverLaterTurns) {
    QString text;
    while (text.size() < 120000) {
        // The number comes from the length so far, which varies the words (word0, word6, word12,
        // word19), so a piece lost or out of order can show in the copy compared at the end.
        text += QStringLiteral("word%1 ").arg(text.size() % 97);
    }
    text += QStringLiteral("\r\nlast line with the needle");
    // The match is in the last line, so it can be highlighted and scrolled to only after all the
    // text before it is in.
    const qsizetype at = text.lastIndexOf(QStringLiteral("needle"));
    Inputs inputs{text, {match(at, 6)}, std::nullopt};
    inputs.selectedSearchMatchID = inputs.searchMatches[0].id();

    // Built without `shownView`, whose round of events could bring in more text before the first
    // checks.
    auto view = std::make_unique<MeetingNoteTextView>(inputs);
    EXPECT_FALSE(view->isTextComplete());
    // The compared start stops 200 characters short of the limit, so the first block may be cut
    // anywhere within those 200.
    EXPECT_TRUE(
        view->document()->toPlainText().startsWith(text.left(MeetingNoteTextView::kMaxBlockLength - 200)));
    EXPECT_LT(view->document()->characterCount(), text.size());
    view->resize(420, 240);
    view->show();
    ASSERT_TRUE(test::spinUntil([&] { return view->isTextComplete(); }, 120000));

    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        // A block's length includes its separator, which is not part of the text.
        ASSERT_LE(block.length() - 1, MeetingNoteTextView::kMaxBlockLength);
    }
    ASSERT_EQ(view->highlightCount(), 1);
    const QTextCursor highlighted = view->extraSelections()[0].cursor;
    // `at` counts in the source, where the paragraph has no breaks. Landing on the word shows that
    // the breaks added to the document, and the CRLF, are allowed for.
    EXPECT_EQ(highlighted.selectedText(), QStringLiteral("needle"));
    const QRect shown = view->cursorRect(highlighted);
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), view->viewport()->height());

    // A new width brings the text in again in the same steps, the reader kept at the match.
    view->resize(300, 240);
    EXPECT_FALSE(view->isTextComplete());
    ASSERT_TRUE(test::spinUntil([&] { return view->isTextComplete(); }, 120000));
    ASSERT_EQ(view->highlightCount(), 1);
    EXPECT_EQ(view->extraSelections()[0].cursor.selectedText(), QStringLiteral("needle"));
    EXPECT_GT(view->verticalScrollBar()->value(), 0);

    view->selectAll();
    view->copy();
    // The copy must have the text's own line break, as a single newline, and none of the breaks
    // that cut the paragraph up.
    QString expected = text;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST(MeetingNoteTextViewTest, AnotherTextWhileOneIsStillComingInReplacesIt) {
    // About 167000 characters in short lines: a text comes in by steps for its total size too, not
    // just for one long paragraph.
    const QString huge = lines(6000);
    Inputs inputs{huge, {}, std::nullopt};
    const auto view = shownView(inputs);
    ASSERT_FALSE(view->isTextComplete());
    inputs.markdown = lines(3, QStringLiteral("Other"));
    inputs.searchMatches = {match(0, 5)};
    view->setInputs(inputs);
    // A short text is in as soon as `setInputs` returns, with no turn of the event loop between.
    EXPECT_TRUE(view->isTextComplete());
    EXPECT_EQ(view->document()->toPlainText(), inputs.markdown);
    EXPECT_EQ(view->highlightCount(), 1);
    // Nothing of the first text comes in later.
    QCoreApplication::processEvents();
    // A step still queued for the first text would have run in these two rounds and added to the
    // new one.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->document()->toPlainText(), inputs.markdown);
}
