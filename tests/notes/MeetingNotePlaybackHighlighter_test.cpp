/*
 * Looks up which speaker turn belongs to a playback time. The active lookup wants the time inside
 * a turn, while the evidence lookup also accepts a turn close by. A turn may lack its start or its
 * end, and the lookup then works with what its neighbours give.
 */
#include "notes/MeetingNotePlaybackHighlighter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvel {
namespace {

using MeetingNotePlaybackHighlighter::activeSpeakerTurnIndex;
using MeetingNotePlaybackHighlighter::evidenceSpeakerTurnIndex;

SpeakerTurn turn(std::optional<double> start, std::optional<double> end) {
    return {QStringLiteral("S"), QStringLiteral("t"), start, end};
}

TEST(MeetingNotePlaybackHighlighter, FindsActiveAndEvidenceTurns) {
    const QList<SpeakerTurn> turns{turn(0, 5), turn(5, 10), turn(12, 15)};
    struct Case {
        double time;
        std::optional<qsizetype> active;
        std::optional<qsizetype> evidence;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // At 5 the turn that starts wins over the one that ends. At 11 the turns ending at 10 and
    // starting at 12 are equally near, and the earlier is evidence; 16.5 is 1.5 past the last end,
    // too far. A negative time counts as 0 for the active turn, not for evidence.
    const Case cases[] = {
        {4.9, 0, 0},
        {5, 1, 1},
        {11, std::nullopt, 1},
        {11.5, std::nullopt, 2},
        {15, 2, 2},
        {15.5, std::nullopt, 2},
        {16.5, std::nullopt, std::nullopt},
        {-3, 0, std::nullopt},
        {-0.0, 0, 0},
        {nan, std::nullopt, std::nullopt},
        {inf, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(activeSpeakerTurnIndex(turns, c.time), c.active) << c.time;
        EXPECT_EQ(evidenceSpeakerTurnIndex(turns, c.time), c.evidence) << c.time;
    }
    EXPECT_EQ(activeSpeakerTurnIndex({}, 1), std::nullopt);
    EXPECT_EQ(evidenceSpeakerTurnIndex({}, 1), std::nullopt);
}

TEST(MeetingNotePlaybackHighlighter, FillsMissingTimesFromNeighbours) {
    const QList<SpeakerTurn> openEnded{turn(0, std::nullopt), turn(8, std::nullopt)};
    EXPECT_EQ(activeSpeakerTurnIndex(openEnded, 7.9), 0);
    EXPECT_EQ(activeSpeakerTurnIndex(openEnded, 8), 1);
    EXPECT_EQ(activeSpeakerTurnIndex(openEnded, 1e9), 1);
    // The second turn starts where the first ends, at 10, so 15 falls in it.
    const QList<SpeakerTurn> noStart{turn(0, 10), turn(std::nullopt, 20)};
    EXPECT_EQ(activeSpeakerTurnIndex(noStart, 15), 1);
    const QList<SpeakerTurn> startless{turn(std::nullopt, 20), turn(0, 10)};
    EXPECT_EQ(activeSpeakerTurnIndex(startless, 5), 0);
    // Where turns overlap, the earlier one in the list is active.
    const QList<SpeakerTurn> overlapping{turn(0, 10), turn(5, 15)};
    EXPECT_EQ(activeSpeakerTurnIndex(overlapping, 7), 0);
    const QList<SpeakerTurn> gap{turn(0, 4.5), turn(5.5, 8)};
    EXPECT_EQ(activeSpeakerTurnIndex(gap, 5), std::nullopt);
    EXPECT_EQ(evidenceSpeakerTurnIndex(gap, 5), 0);
}

} // namespace
} // namespace corvel
