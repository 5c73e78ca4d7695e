/*
 * Exercises the view that shows a transcript as a speaker table or as plain text, the numbering of
 * its speakers, and the button and scroll observer that keep a reader at the live end. Cases hand
 * the view its Inputs, pass changed ones through setInputs, then act on the scroll bar and read
 * the state back. Scrolling is measured later, from the event loop, so events have to run between
 * a scroll and its check. triggerAction plays the reader's scroll, while setValue moves the bar by
 * code and must not stop the following.
 */
#include "TranscriptTableFixtures.h"

#include "ui/design/TranscriptScrollObserver.h"
#include "ui/detail/FollowLiveTranscriptButton.h"
#include "ui/detail/SpeakerTranscriptRowModel.h"
#include "ui/detail/TranscriptContentView.h"
#include "ui/shared/MeetingNoteTextView.h"

#include "../FakeDesktopPortal.h"
#include "platform/DesktopReduceMotion.h"
#include "support/DrainedEvents.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace corvel;
using test::transcriptTurns;
using Inputs = TranscriptContentView::Inputs;

namespace {

struct ContentHarness {
    explicit ContentHarness(const Inputs& inputs) {
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        view = std::make_unique<TranscriptContentView>(inputs, defaults);
        view->resize(640, 420);
        view->show();
        settle();
    }
    // Handling events can schedule another table pass, so the wait and the event run are repeated
    // six times. The result of spinUntil is not checked; a wait that gave up would show in the
    // expectations after it.
    void settle() const {
        for (int turn = 0; turn < 6; ++turn) {
            test::spinUntil([this] { return !view->table()->isPassScheduled(); });
            QCoreApplication::processEvents();
        }
    }
    // Ask for the bar again after setInputs: the first speaker turns switch the view from the text
    // to the table, and each has its own bar.
    QScrollBar* bar() const {
        return view->showsSpeakerTable() ? view->table()->verticalScrollBar()
                                         : view->textView()->verticalScrollBar();
    }
    // Also true when everything fits without scrolling, as the maximum then equals the minimum, so
    // it proves something only for content taller than the view.
    bool atEnd() const { return bar()->value() == bar()->maximum(); }

    // Declared before the view, so it is constructed first and destroyed after the view that was
    // given it.
    UserDefaults defaults;
    std::unique_ptr<TranscriptContentView> view;
};

QString plainLines(int count) {
    QString text;
    for (int index = 0; index < count; ++index) {
        text += QStringLiteral("Line %1 of a transcript without speakers\n").arg(index);
    }
    return text;
}

// A tall page in a scroll area, for the observer alone.
struct ScrollPage {
    ScrollPage() {
        // The scroll area takes ownership of the widget. A page 3000 high in an area of 300 leaves
        // roughly 2700 to scroll, so the values 0, 1000 and 1500 used below are all far from the
        // end.
        area.setWidget(new QWidget);
        area.widget()->setFixedSize(300, 3000);
        area.resize(320, 300);
        area.show();
        QCoreApplication::processEvents();
    }
    QScrollBar* bar() { return area.verticalScrollBar(); }
    QScrollArea area;
};

// Empties the event queue so that a measurement the observer has waiting is taken. A queue that
// does not drain fails the test but lets it go on.
void settleObserver() {
    EXPECT_TRUE(corvel::test::drainEvents());
}

} // namespace

TEST(TranscriptContentViewTest, SpeakersAreNumberedInOrderOfFirstAppearance) {
    const auto turn = [](const char* speaker) { return SpeakerTurn{QString::fromUtf8(speaker), {}, {}, {}}; };
    // Names are compared exactly, so "ayu" and "Ayu" get separate numbers, and the empty name
    // takes one as well. Repeats use none up: six turns give the numbers 0 to 3.
    const QHash<QString, int> order = TranscriptContentView::speakerOrder(
        {turn("Budi"), turn("ayu"), turn("Budi"), turn(""), turn("Ayu"), turn("ayu")});
    EXPECT_EQ(order, (QHash<QString, int>{{"Budi", 0}, {"ayu", 1}, {"", 2}, {"Ayu", 3}}));

    // Growing turns keep their speakers' numbers; a changed earlier speaker renumbers.
    Inputs inputs;
    inputs.speakerTurns = {turn("Citra"), turn("Ayu")};
    ContentHarness harness(inputs);
    inputs.speakerTurns.append(turn("Budi"));
    harness.view->setInputs(inputs);
    EXPECT_EQ(harness.view->table()->configuration().speakerIndices,
              (QHash<QString, int>{{"Citra", 0}, {"Ayu", 1}, {"Budi", 2}}));
    // The number of turns stays at three, so a check of the length alone would miss this change.
    // Budi now comes first and takes 0, Ayu keeps 1 and Citra is gone.
    inputs.speakerTurns[0].speaker = QStringLiteral("Budi");
    harness.view->setInputs(inputs);
    EXPECT_EQ(harness.view->table()->configuration().speakerIndices,
              (QHash<QString, int>{{"Budi", 0}, {"Ayu", 1}}));
}

TEST(TranscriptContentViewTest, ViewsSharingASpeakerOrderMemoNumberEachTranscriptAsTheirOwnWould) {
    const auto turn = [](const char* speaker) { return SpeakerTurn{QString::fromUtf8(speaker), {}, {}, {}}; };
    UserDefaults defaults;
    const auto memo = std::make_shared<TranscriptContentView::SpeakerOrderMemo>();
    // Each call makes a view that lives for that call only, while the memo lives on, so a later
    // view starts with whatever an earlier one left in it.
    const auto numbered = [&](const QList<SpeakerTurn>& turns) {
        Inputs inputs;
        inputs.speakerTurns = turns;
        const TranscriptContentView view(inputs, defaults, nullptr, nullptr, memo);
        return view.table()->configuration().speakerIndices;
    };
    const QList<SpeakerTurn> first = {turn("Citra"), turn("Ayu"), turn("Citra"), turn("Budi")};
    const QList<SpeakerTurn> other = {turn("Budi"), turn("Dewi")};
    // The same transcript again (a tab built anew), another note's, the first again, and a copy whose
    // earlier speaker was changed in place: each numbered as speakerOrder numbers it.
    QList<SpeakerTurn> changed = first;
    changed[1].speaker = QStringLiteral("Budi");
    // The order matters: the repeat of first can reuse the memo, while other and changed must not.
    // changed is as long as first but gives Citra 0 and Budi 1, so numbers reused by mistake would
    // still contain Ayu.
    for (const QList<SpeakerTurn>& turns : {first, first, other, first, changed, first}) {
        EXPECT_EQ(numbered(turns), TranscriptContentView::speakerOrder(turns));
    }
    QList<SpeakerTurn> grown = first;
    grown.append(turn("Eka"));
    // Numbering first again means that grown arrives just after its own first four turns. Those
    // keep 0 to 2, and Eka, the one new name, gets 3.
    EXPECT_EQ(numbered(first), TranscriptContentView::speakerOrder(first));
    EXPECT_EQ(numbered(grown), (QHash<QString, int>{{"Citra", 0}, {"Ayu", 1}, {"Budi", 2}, {"Eka", 3}}));
}

TEST(TranscriptContentViewTest, BackToLiveShowsOnlyWhileALiveReaderIsAwayFromTheEnd) {
    for (const bool speakers : {true, false}) {
        SCOPED_TRACE(speakers ? "speaker table" : "plain text");
        Inputs inputs;
        if (speakers) {
            inputs.speakerTurns = transcriptTurns(80);
        } else {
            inputs.transcript = plainLines(200);
        }
        inputs.autoScrollToBottom = true;
        ContentHarness harness(inputs);
        TranscriptContentView& view = *harness.view;
        EXPECT_TRUE(view.isFollowingLiveTranscript());
        EXPECT_TRUE(harness.atEnd());
        EXPECT_FALSE(view.followButton()->isShown());

        harness.bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        harness.settle();
        EXPECT_FALSE(view.isFollowingLiveTranscript());
        EXPECT_TRUE(view.followButton()->isShown());
        EXPECT_TRUE(view.followButton()->isVisible());

        // The token must rise by exactly one for a click, in the speaker table case as well as for
        // plain text.
        const qint64 token = view.textScrollToBottomToken();
        // The click is aimed at the middle of the capsule, whose rectangle is taken in the
        // button's own coordinates, as mouseClick expects.
        QTest::mouseClick(view.followButton(), Qt::LeftButton, {},
                          view.followButton()->capsule().center().toPoint());
        harness.settle();
        EXPECT_EQ(view.textScrollToBottomToken(), token + 1);
        EXPECT_TRUE(view.isFollowingLiveTranscript());
        EXPECT_TRUE(harness.atEnd());
        EXPECT_FALSE(view.followButton()->isShown());

        // Scrolling back down by hand hides it too.
        harness.bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        harness.settle();
        // Without this the check that the button hides again would pass even if it had never been
        // shown.
        ASSERT_TRUE(view.followButton()->isShown());
        harness.bar()->triggerAction(QAbstractSlider::SliderToMaximum);
        harness.settle();
        EXPECT_FALSE(view.followButton()->isShown());
        EXPECT_TRUE(view.isFollowingLiveTranscript());

        // Not live: never offered, and the transcript opens not following.
        inputs.autoScrollToBottom = false;
        view.setInputs(inputs);
        // The view was at its end, so this is the same page up that brought the button out before;
        // the one difference is autoScrollToBottom.
        harness.bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        harness.settle();
        EXPECT_FALSE(view.followButton()->isShown());
        EXPECT_FALSE(view.isFollowingLiveTranscript());
    }
}

TEST(TranscriptContentViewTest, TheFirstTurnsReplaceThePlainTextAndJumpToTheLiveEnd) {
    Inputs inputs;
    inputs.transcript = plainLines(20);
    inputs.autoScrollToBottom = true;
    inputs.errorNote = QString();
    inputs.searchResult.query = QStringLiteral("line");
    // The match belongs to a turn's segment, and there are no turns yet. The plain text must not
    // highlight it, although its lines do contain the query.
    TranscriptSearchMatch inTurn;
    inTurn.segmentID = QStringLiteral("text-0");
    inTurn.location = 0;
    inTurn.length = 4;
    inputs.searchResult.matches = {inTurn};
    inputs.searchResult.matchesBySegmentID[inTurn.segmentID] = {inTurn};
    ContentHarness harness(inputs);
    TranscriptContentView& view = *harness.view;
    EXPECT_FALSE(view.showsSpeakerTable());
    EXPECT_EQ(view.textView()->highlightCount(), 0);
    EXPECT_FALSE(view.errorLabel()->isVisible());
    // Puts the reader at the top of the plain text, so that standing at the end after the turns
    // arrive cannot be left over from before. That place is not carried into the table.
    harness.bar()->triggerAction(QAbstractSlider::SliderToMinimum);
    harness.settle();

    inputs.speakerTurns = transcriptTurns(60);
    inputs.errorNote = QStringLiteral("The live transcript stopped");
    view.setInputs(inputs);
    harness.settle();
    EXPECT_TRUE(view.showsSpeakerTable());
    EXPECT_TRUE(view.isFollowingLiveTranscript());
    EXPECT_TRUE(harness.atEnd());
    // The error is the table's own row, not the plain layout's label.
    EXPECT_FALSE(view.errorLabel()->isVisible());
    // The 60 turns fill rows 0 to 59, so the error follows them as row 60.
    EXPECT_EQ(view.table()->rowModel()->row(60).kind, TranscriptTableRow::Kind::error);
}

TEST(TranscriptScrollObserverCasesTest, MovesOfHalfAPixelOrLessAreNotUpward) {
    ScrollPage page;
    TranscriptScrollObserver observer;
    QSignalSpy changed(&observer, &TranscriptScrollObserver::pinnedToBottomChanged);
    observer.attach(&page.area, true, true);
    settleObserver();
    // Away from the end by code: still following.
    page.bar()->setValue(1500);
    settleObserver();
    EXPECT_TRUE(observer.isFollowingLatest());
    // An action that moves nothing is not a scroll up.
    page.bar()->triggerAction(QAbstractSlider::SliderMove);
    settleObserver();
    EXPECT_EQ(changed.count(), 0);
    // One pixel up is.
    page.bar()->setSingleStep(1);
    page.bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    settleObserver();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.at(0).at(0).toBool());
}

TEST(TranscriptScrollObserverCasesTest, AnUpwardScrollEndingNearTheEndIsForgotten) {
    ScrollPage page;
    TranscriptScrollObserver observer;
    QSignalSpy changed(&observer, &TranscriptScrollObserver::pinnedToBottomChanged);
    observer.attach(&page.area, true, true);
    settleObserver();
    page.bar()->setValue(page.bar()->maximum());
    settleObserver();
    // Twenty up from the maximum is still near enough to count as being at the end, so no change
    // is reported.
    page.bar()->setSingleStep(20);
    page.bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    settleObserver();
    EXPECT_EQ(changed.count(), 0);
    // The upward scroll was consumed: content growing away from the view keeps following.
    page.bar()->setValue(0);
    settleObserver();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(observer.isFollowingLatest());
}

TEST(TranscriptScrollObserverCasesTest, ASecondViewReplacesTheFirstAndDetachCancelsAPendingMeasurement) {
    ScrollPage first;
    ScrollPage second;
    TranscriptScrollObserver observer;
    QSignalSpy changed(&observer, &TranscriptScrollObserver::pinnedToBottomChanged);
    observer.attach(&first.area, true, true);
    settleObserver();
    // Here the observer gets the widget inside the area, not the area itself, and has to find the
    // scroll area from it as well as let go of the first one.
    observer.attach(second.area.widget(), true, true);
    settleObserver();
    ASSERT_TRUE(observer.isObserving());
    // Going down first makes sure the page up is a real upward move even if the bar stood at its
    // top.
    first.bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    first.bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    settleObserver();
    EXPECT_EQ(changed.count(), 0);
    second.bar()->setValue(1000);
    second.bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    settleObserver();
    ASSERT_EQ(changed.count(), 1);

    // A measurement waiting when the observer detaches never reports.
    second.bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    observer.detach();
    settleObserver();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(observer.isObserving());
}

TEST(TranscriptContentViewTest, UnderReducedMotionBackToLiveAppearsAtOnce) {
    test::FakeDesktopPortal portal(0);
    ASSERT_TRUE(portal.registered());
    // The setting has to be in place before refresh, which reads it; runSync waits for that to
    // finish, so the view starts with reduced motion already known.
    portal.setEnableAnimations(false);
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    test::runSync(motion.refresh());
    ASSERT_TRUE(motion.reduceMotion());

    UserDefaults defaults;
    Inputs inputs;
    inputs.speakerTurns = transcriptTurns(80);
    inputs.autoScrollToBottom = true;
    // Made directly because ContentHarness passes no motion object. motion and defaults are
    // declared earlier, so both outlive the view.
    TranscriptContentView view(inputs, defaults, &motion);
    view.resize(640, 420);
    view.show();
    ASSERT_TRUE(test::spinUntil([&] { return !view.table()->isPassScheduled(); }));
    view.table()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_TRUE(test::spinUntil([&] { return view.followButton()->isShown(); }));
    // Read as soon as the button is shown, with no wait in between, when a fade would still be
    // below 1.
    EXPECT_EQ(view.followButton()->opacity(), 1.0);
    EXPECT_TRUE(view.followButton()->isVisible());
    view.followButton()->click();
    // No events run between the click and this check, so the button has to hide within the click
    // itself.
    EXPECT_FALSE(view.followButton()->isVisible());
}
