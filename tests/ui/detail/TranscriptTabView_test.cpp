/*
 * Tests the transcript tab as a whole, where the search bar, the list of turns and the audio
 * player meet. The tab works out the active turn and the search result and passes them to its
 * content, so the checks read both the tab's own answer and content()->inputs(). Playback is
 * simulated by moving the rig's engine and calling pause(), which publishes the position. Searches
 * enter through the bar's field, and a refreshed note enters through setDetail().
 */
#include "ui/detail/TranscriptTabView.h"

#include "ui/detail/MeetingDetailInlineAction.h"
#include "ui/detail/TranscriptContentView.h"
#include "ui/detail/TranscriptSearchBar.h"
#include "ui/shared/MeetingNotesBackButton.h"

#include "NotePagesRig.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using notepages::NotePagesRig;

// Builds a shown tab with the transcript selected and an empty search. With withActions false the
// two optional callbacks are empty functions, not functions that do nothing, and the last test
// expects the back and copy buttons to be missing then. The tests declare the rig first, so the
// tab is destroyed while the player and environment it was given still exist.
std::unique_ptr<TranscriptTabView>
makeTab(NotePagesRig& rig, const MeetingNoteDetail& detail,
        std::optional<SummaryEvidenceTarget> evidence = std::nullopt,
        QList<MeetingNoteDetailTab> tabs = {MeetingNoteDetailTab::Summary, MeetingNoteDetailTab::Transcript},
        bool withActions = true) {
    auto tab = std::make_unique<TranscriptTabView>(
        detail, rig.player, evidence, withActions ? std::function<void()>([] {}) : std::function<void()>(),
        tabs, MeetingNoteDetailTab::Transcript, [](MeetingNoteDetailTab) {},
        withActions ? std::function<void()>([] {}) : std::function<void()>(), std::nullopt,
        TranscriptSearchState{}, rig.environment);
    tab->resize(900, 700);
    tab->show();
    // A widget has keyboard focus only in the active window, so showing the tab is not enough for
    // the search field.
    QApplication::setActiveWindow(tab.get());
    return tab;
}

TEST(TranscriptTabViewTest, TheHighlightedTurnFollowsPlaybackOrTheEvidence) {
    struct Case {
        const char* name;
        bool timestamps;
        bool audio;
        std::optional<double> evidence;
        double playerTime;
        std::optional<qsizetype> active;
    };
    // The expected turns fit one start a minute: 125 s is turn 2, counted from 0, and 250 s is
    // turn 4. At 57.5 s none is picked, although 57.5 / 60 rounds down to 0, so evidence has to
    // lie close to a turn.
    const Case cases[] = {
        {"evidence without audio: the third turn", true, false, 125.0, 0, 2},
        {"evidence without audio, far from every turn", true, false, 57.5, 0, std::nullopt},
        {"audio plays: the playing turn, not the evidence", true, true, 125.0, 250.0, 4},
        {"no timestamps: nothing", false, true, 125.0, 250.0, std::nullopt},
    };
    for (const Case& c : cases) {
        NotePagesRig rig;
        if (c.audio) {
            // Also what makes lastEngine usable, which is why the position below is set only in
            // cases with audio.
            rig.player.load(rig.audioFile());
        }
        const std::optional<SummaryEvidenceTarget> evidence =
            c.evidence ? std::optional<SummaryEvidenceTarget>(
                             SummaryEvidenceTarget{QUuid::createUuid(), *c.evidence})
                       : std::nullopt;
        auto tab = makeTab(rig, NotePagesRig::note(QStringLiteral("n1"), 60, c.timestamps), evidence);
        if (c.audio) {
            rig.lastEngine->position = c.playerTime;
            rig.player.pause();
        }
        EXPECT_EQ(tab->activeTurnIndex(), c.active) << c.name;
        EXPECT_EQ(tab->content()->inputs().activeTurnIndex, c.active) << c.name;
        // Follows the audio alone: in the last case times can be clicked although no turn is
        // highlighted.
        EXPECT_EQ(static_cast<bool>(tab->content()->inputs().onSeekToTime), c.audio)
            << "clickable times: " << c.name;
    }
}

TEST(TranscriptTabViewTest, PlayingMovesTheHighlightAndATimeClickSeeks) {
    NotePagesRig rig;
    rig.player.load(rig.audioFile());
    auto tab = makeTab(rig, NotePagesRig::note(QStringLiteral("n1"), 60));
    QList<std::optional<qsizetype>> seen;
    for (int tick = 0; tick <= 1250; ++tick) { // 5 Hz for a little over four minutes
        const double time = tick * 0.2;
        rig.lastEngine->position = time;
        rig.player.pause();
        const std::optional<qsizetype> active = tab->activeTurnIndex();
        // Keeps changes only and passes over moments without an active turn. A skipped turn or a
        // highlight that jumps back would break the expected 0 to 4.
        if (active && (seen.isEmpty() || seen.last() != active)) {
            seen.append(active);
        }
    }
    const QList<std::optional<qsizetype>> expected{0, 1, 2, 3, 4};
    EXPECT_EQ(seen, expected);
    // Calls what the content would call for a clicked time. No pause() follows, so the highlight
    // must move because of the seek itself.
    tab->content()->inputs().onSeekToTime(660.0);
    ASSERT_FALSE(rig.lastEngine->seeks.isEmpty());
    EXPECT_DOUBLE_EQ(rig.lastEngine->seeks.last(), 660.0);
    EXPECT_EQ(tab->activeTurnIndex(), 11);
}

TEST(TranscriptTabViewTest, SearchCountsStepsResetsForAnotherNoteAndRunsAgainOnARefresh) {
    NotePagesRig rig;
    auto tab = makeTab(rig, NotePagesRig::note(QStringLiteral("n1"), 60));
    TranscriptSearchBar* bar = tab->searchBar();
    bar->focusSearch();
    QCoreApplication::processEvents();
    bar->field()->setText(QStringLiteral("budget"));
    EXPECT_EQ(bar->statusText(), QStringLiteral("1 of 12"));
    // 12 matches in 60 turns, and 14 in 70 further down, fit one match in every five turns.
    EXPECT_EQ(tab->content()->inputs().searchResult.matches.size(), 12);
    // Twelve steps from the first of twelve matches end where they began, and none of them counts
    // as a new search.
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(bar->field(), Qt::Key_Return);
    }
    EXPECT_EQ(bar->statusText(), QStringLiteral("1 of 12")) << "Return wraps after the last match";
    EXPECT_EQ(tab->content()->inputs().selectedSearchMatch->segmentID, QStringLiteral("text-0"));
    EXPECT_EQ(rig.searchEvents(QStringLiteral("transcript")), 1);

    // The same note refreshed with more turns: searched again, the selection kept.
    const qint64 version = tab->contentVersion();
    // The id is the same, so this is a refresh and the search must survive it. The larger version
    // makes the bar search again, but only after its quiet time, hence the clock advance.
    tab->setDetail(NotePagesRig::note(QStringLiteral("n1"), 70));
    EXPECT_GT(tab->contentVersion(), version);
    rig.clock.advance(TranscriptSearchBar::kRefreshQuietSeconds);
    EXPECT_EQ(tab->search().result.matches.size(), 14);
    EXPECT_EQ(bar->statusText(), QStringLiteral("1 of 14"));
    EXPECT_EQ(tab->content()->inputs().searchResult.matches.size(), 14);

    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_TRUE(tab->search().text.isEmpty());
    EXPECT_FALSE(tab->search().isOpen);

    bar->field()->setText(QStringLiteral("roadmap"));
    // Escape emptied the text, so this counts as the second search.
    EXPECT_EQ(rig.searchEvents(QStringLiteral("transcript")), 2);
    tab->setDetail(NotePagesRig::note(QStringLiteral("n2"), 10));
    EXPECT_EQ(tab->search(), TranscriptSearchState{}) << "another note starts with an empty, closed search";
    // The content has to be emptied together with the bar, or it would go on marking matches of
    // the previous note.
    EXPECT_TRUE(tab->content()->inputs().searchResult.matches.isEmpty());
}

TEST(TranscriptTabViewTest, ControlsAppearOnlyForWhatIsGiven) {
    NotePagesRig rig;
    auto full = makeTab(rig, NotePagesRig::note(QStringLiteral("n1"), 3));
    EXPECT_NE(full->tabSwitch(), nullptr);
    EXPECT_NE(full->backButton(), nullptr);
    ASSERT_NE(full->copyButton(), nullptr);
    EXPECT_EQ(full->copyButton()->accessibleName(), QStringLiteral("Copy transcript"));
    EXPECT_EQ(full->backButton()->accessibleName(), QStringLiteral("Back to summary"));
    // A single tab leaves nothing to switch between, and the empty callbacks remove the back and
    // copy buttons; the search bar depends on neither and stays.
    auto bare = makeTab(rig, NotePagesRig::note(QStringLiteral("n1"), 3), std::nullopt,
                        {MeetingNoteDetailTab::Transcript}, false);
    EXPECT_EQ(bare->tabSwitch(), nullptr);
    EXPECT_EQ(bare->backButton(), nullptr);
    EXPECT_EQ(bare->copyButton(), nullptr);
    EXPECT_TRUE(bare->searchBar()->isVisible());
}

} // namespace
} // namespace corvel
