/*
 * Tests the transcript search bar on its own, with two short turns, a manual clock and captured
 * telemetry. Text or keys go into the bar; it asks a callback for the current segments, searches
 * them and hands out its whole state through stateChanged, which the tests compare with the
 * visible widgets. New content is announced by a version number and searched after a wait on the
 * clock, so those tests move time by hand. Focus is taken in a later event, which is why some
 * tests process events after opening.
 */
#include "ui/detail/TranscriptSearchBar.h"

#include "foundation/AppTelemetry.h"
#include "foundation/UserDefaults.h"
#include "notes/TranscriptSearchFolding.h"
#include "support/ManualClock.h"
#include "ui/design/CorvelSymbolButton.h"

#include "support/SharedTelemetryOverride.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// The bar is declared last so that it is destroyed first: its callback reads turns and cache, and
// its signal appends to published. The telemetry override is declared first, so it is in place
// when the constructor configures the shared telemetry.
struct SearchBarRig {
    SearchBarRig() {
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        AppTelemetry::shared().configure(true);
        // The segments come from a callback, not from a list handed over once, so a test can
        // change turns and a later search sees the change.
        bar = std::make_unique<TranscriptSearchBar>(
            TranscriptSearchState{}, 0, AppTelemetrySearchScope::transcript,
            [this] { return TranscriptSearchSegments::make(QString(), turns, &cache); }, clock, defaults);
        QObject::connect(bar.get(), &TranscriptSearchBar::stateChanged,
                         [this](const TranscriptSearchState& state) { published.append(state); });
        bar->resize(600, 40);
        bar->show();
        QApplication::setActiveWindow(bar.get());
    }

    int searchEvents() const {
        int count = 0;
        for (const auto& event : telemetry.client().events) {
            count += event.name == QStringLiteral("meeting_search_used") ? 1 : 0;
        }
        return count;
    }

    // Replaces the whole text in one step, so the bar sees one change however long the text is.
    void type(const QString& text) { bar->field()->setText(text); }

    test::SharedTelemetryOverride telemetry;
    UserDefaults defaults;
    ManualClock clock;
    TranscriptSearchFoldCache cache;
    // "budget" stands twice in each text, which gives the 4 in the expected statuses. The single
    // letter "b" also gives 4, one for each of those words.
    QList<SpeakerTurn> turns{{QStringLiteral("Ana"), QStringLiteral("budget talk, the budget"), 0.0, 5.0},
                             {QStringLiteral("Ben"), QStringLiteral("no budget here? budget!"), 5.0, 9.0}};
    QList<TranscriptSearchState> published;
    std::unique_ptr<TranscriptSearchBar> bar;
};

TEST(TranscriptSearchBarTest, TypingSteppingAndClearingFollowTheEventTable) {
    SearchBarRig rig;
    TranscriptSearchBar& bar = *rig.bar;
    EXPECT_TRUE(rig.published.isEmpty()) << "the value the bar is built with is no change";
    EXPECT_TRUE(bar.searchButton()->isVisible());
    EXPECT_FALSE(bar.fieldFrame()->isVisible());
    EXPECT_EQ(bar.searchButton()->accessibleName(), QStringLiteral("Search transcript"));

    // Each step starts from the state the one before left, so their order matters. The events
    // field is the running total, not the number sent by that step.
    struct Step {
        const char* what;
        std::function<void()> act;
        QString status; // empty: none shown
        int events;
        bool field;
    };
    // An event is counted when the text goes from blank to something: "b" is the first, growing it
    // to "budget" adds none, "talk" after emptying is the second, and "budget" after Escape the
    // third. Spaces alone count as blank, and stepping through matches adds nothing.
    const Step steps[] = {
        {"open", [&] { bar.focusSearch(); }, {}, 0, true},
        {"spaces", [&] { rig.type(QStringLiteral("  ")); }, {}, 0, true},
        {"one letter", [&] { rig.type(QStringLiteral("b")); }, QStringLiteral("1 of 4"), 1, true},
        {"a word", [&] { rig.type(QStringLiteral("budget")); }, QStringLiteral("1 of 4"), 1, true},
        {"next", [&] { bar.selectNextMatch(); }, QStringLiteral("2 of 4"), 1, true},
        {"previous twice wraps",
         [&] {
             bar.selectPreviousMatch();
             bar.selectPreviousMatch();
         },
         QStringLiteral("4 of 4"), 1, true},
        {"return wraps", [&] { QTest::keyClick(bar.field(), Qt::Key_Return); }, QStringLiteral("1 of 4"), 1,
         true},
        {"no matches", [&] { rig.type(QStringLiteral("budgetzz")); }, QStringLiteral("No matches"), 1, true},
        {"emptied", [&] { rig.type(QString()); }, {}, 1, true},
        {"a new search", [&] { rig.type(QStringLiteral("talk")); }, QStringLiteral("1 of 1"), 2, true},
        {"escape", [&] { QTest::keyClick(bar.field(), Qt::Key_Escape); }, {}, 2, false},
        {"again after clear", [&] { rig.type(QStringLiteral("budget")); }, QStringLiteral("1 of 4"), 3, true},
    };
    for (const Step& step : steps) {
        if (std::string_view(step.what) == "escape") {
            bar.field()->setFocus();
        }
        step.act();
        EXPECT_EQ(bar.statusText().value_or(QString()), step.status) << step.what;
        EXPECT_EQ(bar.statusLabel()->isVisible(), !step.status.isEmpty()) << step.what;
        EXPECT_EQ(rig.searchEvents(), step.events) << step.what;
        EXPECT_EQ(bar.fieldFrame()->isVisible(), step.field) << step.what;
        // Only a position such as "1 of 4" contains " of ", so both "No matches" and an absent
        // status expect stepping to be disabled.
        EXPECT_EQ(bar.nextButton()->isEnabled(), step.status.contains(QStringLiteral(" of "))) << step.what;
        ASSERT_FALSE(rig.published.isEmpty()) << step.what;
        // The list is not emptied between steps: a change the bar failed to report would leave an
        // older value at its end, which no longer equals state().
        EXPECT_EQ(rig.published.last(), bar.state()) << "the whole value is handed back: " << step.what;
    }
    // Counts events of any name, so nothing besides the three searches may be sent.
    ASSERT_EQ(rig.telemetry.client().events.size(), 3);
    EXPECT_EQ(rig.telemetry.client().events.first().parameters.value(QStringLiteral("scope")),
              QStringLiteral("transcript"));
}

TEST(TranscriptSearchBarTest, FindKeyOpensTheFieldAndAReplacedSearchIsSearchedAgain) {
    SearchBarRig rig;
    TranscriptSearchBar& bar = *rig.bar;
    QTest::keyClick(&bar, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar.state().isOpen);
    // isOpen is set at once, while the focus lands in a posted event that has to be delivered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.fieldFrame()->isVisible());

    // A page that replaces the search with another text searches it and counts a new search.
    TranscriptSearchState restored;
    restored.text = QStringLiteral("budget");
    // The restored value has a text but no result, so the bar must run the search itself.
    bar.setState(restored);
    EXPECT_EQ(bar.state().result.matches.size(), 4);
    EXPECT_TRUE(bar.fieldFrame()->isVisible()) << "a non-empty text keeps the field even when not open";
    EXPECT_EQ(rig.searchEvents(), 1);
}

TEST(TranscriptSearchBarTest, ClosingBeforeTheDeferredFocusLandsTakesNoFocus) {
    SearchBarRig closing;
    closing.bar->focusSearch();
    closing.bar->clearSearch();
    // Delivers the focus request queued by focusSearch(); the search is closed by now, so it must
    // come to nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closing.bar->field()->hasFocus());
    EXPECT_FALSE(closing.bar->state().isOpen);
}

TEST(TranscriptSearchBarTest, GrowingContentIsSearchedAboutOnceASecondAndAfterItSettles) {
    SearchBarRig rig;
    TranscriptSearchBar& bar = *rig.bar;
    rig.type(QStringLiteral("budget"));
    bar.selectNextMatch(); // the second occurrence, in Ana's turn
    const QString anchoredSegment = bar.state().result.selectedMatch(bar.state().selectedMatchID)->segmentID;
    ASSERT_EQ(bar.state().result.ordinal(bar.state().selectedMatchID), 2);

    int searches = 0;
    QList<double> searchTimes;
    // During the growth below only content searches change the state, so counting signals counts
    // searches.
    QObject::connect(&bar, &TranscriptSearchBar::stateChanged, [&] {
        ++searches;
        searchTimes.append(rig.clock.uptimeSeconds());
    });
    const double start = rig.clock.uptimeSeconds();
    for (int tick = 1; tick <= 30; ++tick) {
        // A new turn ahead of the others, so positions shift and only the anchor finds the match.
        rig.turns.prepend({QStringLiteral("Cy"), QStringLiteral("budget line %1").arg(tick), 0.0, 0.0});
        // Announced after the turn is added, so a search that follows reads the new turn as well.
        bar.setContentVersion(tick);
        rig.clock.advance(0.1);
    }
    const double end = rig.clock.uptimeSeconds();
    rig.clock.advance(1.0);
    // 30 ticks of 0.1 s make 3 s of growth: about one search a second gives 3, and one more may
    // follow once the content settles.
    ASSERT_GE(searches, 3);
    EXPECT_LE(searches, 4);
    // The bound leaves out the last gap, as the settling search has its own limits below. The 1e-6
    // absorbs the rounding of added tenths.
    for (qsizetype i = 1; i + 1 < searchTimes.size(); ++i) {
        EXPECT_LE(searchTimes[i] - searchTimes[i - 1], 1.0 + 1e-6);
    }
    EXPECT_LE(searchTimes.first() - start, 1.0 + 1e-6);
    EXPECT_GE(searchTimes.last(), end - 1e-6);
    EXPECT_LE(searchTimes.last() - end, 0.3 + 1e-6);
    const auto selected = bar.state().result.selectedMatch(bar.state().selectedMatchID);
    ASSERT_TRUE(selected.has_value());
    // The 4 matches of the start plus one from each of the 30 turns put in front.
    EXPECT_EQ(bar.state().result.matches.size(), 34);
    EXPECT_EQ(rig.turns[selected->segmentIndex].speaker, QStringLiteral("Ana"));
    // In "budget talk, the budget" the second match starts at character 17, counted from 0. Ana's
    // turn has moved from index 0 to 30, so a selection kept by position would now sit in one of
    // Cy's turns.
    EXPECT_EQ(selected->location, 17) << anchoredSegment.toStdString();

    // The same version again changes nothing; hiding cancels a pending refresh.
    const int before = searches;
    bar.setContentVersion(30);
    rig.clock.advance(1.0);
    bar.setContentVersion(31);
    bar.hide();
    rig.clock.advance(1.0);
    EXPECT_EQ(searches, before);
}

} // namespace
} // namespace corvel

namespace corvel {
namespace {

TEST(TranscriptSearchBarTest, ABarDestroyedWhileARefreshWaitsIsLeftAlone) {
    SearchBarRig rig;
    rig.type(QStringLiteral("budget"));
    rig.bar->setContentVersion(1);
    // Makes sure a refresh is waiting; otherwise destroying the bar would prove nothing.
    ASSERT_EQ(rig.clock.sleeperCount(), 1);
    rig.bar.reset();
    // The clock outlives the bar, so passing the due time must not call into the destroyed object.
    rig.clock.advance(2.0);
    EXPECT_EQ(rig.clock.sleeperCount(), 0);
}

} // namespace
} // namespace corvel
