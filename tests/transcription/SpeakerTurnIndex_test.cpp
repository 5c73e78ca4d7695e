/*
 * Holds the prebuilt turn index to the answers of the lookup that takes the whole turn list on
 * each call. No expected positions are written down: both are asked about the same times, and any
 * difference fails. Hand-made lists cover the awkward shapes, and generated lists cover
 * combinations nobody thought of.
 */
#include "transcription/SpeakerTurnIndex.h"
#include "transcription/SpeakerTurnLookup.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace corvel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

SpeakerTurn indexTurn(std::optional<double> start, std::optional<double> end) {
    return {QStringLiteral("S"), QStringLiteral("t"), start, end};
}

// Every boundary, a little either side of it, midpoints and the far ends of the timeline.
QList<double> probeTimes(const QList<SpeakerTurn>& turns) {
    // The fixed times are tried even for an empty list. They include negative zero, NaN and both
    // infinities, which ordinary comparisons can treat differently from other numbers.
    QList<double> times{-5, -0.0, 0, 0.25, 1e9, kNaN, kInf, -kInf};
    for (const SpeakerTurn& turn : turns) {
        for (const std::optional<double>& bound : {turn.startTime, turn.endTime}) {
            // Offsets from a bound that is NaN or infinite would give the same value again, and
            // the fixed times already hold those.
            if (bound && std::isfinite(*bound)) {
                // A bound of 5 gives times from 3.5 to 6.5. The pairs 1e-9 either side of the
                // bound, and 1.0 beside 1.0000001, tell an inclusive comparison from a strict one.
                for (const double offset : {-1.5, -1.0, -0.5, -1e-9, 0.0, 1e-9, 0.5, 1.0, 1.0000001, 1.5}) {
                    times.append(*bound + offset);
                }
            }
        }
    }
    return times;
}

// The name and time go into the failure message, as one test runs through many lists and times.
void expectSameAnswers(const QList<SpeakerTurn>& turns, const char* name) {
    const SpeakerTurnIndex index(turns);
    for (const double time : probeTimes(turns)) {
        EXPECT_EQ(index.activeSpeakerTurnIndex(time), SpeakerTurnLookup::activeSpeakerTurnIndex(turns, time))
            << name << " active at " << time;
        EXPECT_EQ(index.evidenceSpeakerTurnIndex(time),
                  SpeakerTurnLookup::evidenceSpeakerTurnIndex(turns, time))
            << name << " evidence at " << time;
    }
}

TEST(SpeakerTurnIndexTest, AnswersAsTheScanningLookupForAwkwardTurnLists) {
    struct Case {
        const char* name;
        QList<SpeakerTurn> turns;
    };
    // For the equal distances case, time 12 is probed as 11 + 1.0 and as 13 - 1.0, so it lies one
    // second from each of the first two turns and the tie has to be broken the same way by both.
    const Case cases[] = {
        {"none", {}},
        {"back to back", {indexTurn(0, 5), indexTurn(5, 10), indexTurn(10, 15)}},
        {"gaps", {indexTurn(0, 5), indexTurn(5, 10), indexTurn(12, 15)}},
        {"overlapping, first wins", {indexTurn(0, 6), indexTurn(4, 10), indexTurn(2, 12)}},
        {"nested", {indexTurn(5, 6), indexTurn(0, 20), indexTurn(7, 8)}},
        {"out of order", {indexTurn(20, 30), indexTurn(0, 10), indexTurn(10, 20)}},
        {"missing ends run to the next start", {indexTurn(0, {}), indexTurn(3, {}), indexTurn(9, {})}},
        {"missing starts", {indexTurn({}, 4), indexTurn({}, 8), indexTurn({}, 2)}},
        {"last without start keeps no end", {indexTurn(0, 4), indexTurn({}, 9)}},
        {"no times at all", {indexTurn({}, {}), indexTurn({}, {})}},
        {"zero-length turns", {indexTurn(0, 5), indexTurn(5, 5), indexTurn(5, 5), indexTurn(5, 9)}},
        {"zero-length last", {indexTurn(0, 5), indexTurn(5, 5)}},
        {"reversed times", {indexTurn(6, 2), indexTurn(1, 3), indexTurn(9, 8)}},
        {"not finite times",
         {indexTurn(kNaN, 5), indexTurn(5, kNaN), indexTurn(-kInf, 2), indexTurn(7, kInf)}},
        {"endless times", {indexTurn(kInf, 3), indexTurn(2, -kInf), indexTurn(4, 6)}},
        {"negative times", {indexTurn(-3, -1), indexTurn(-1, 0.5), indexTurn(0.5, 2)}},
        {"equal distances pick the first turn", {indexTurn(10, 11), indexTurn(13, 14), indexTurn(9, 10)}},
        {"near misses", {indexTurn(0, 1), indexTurn(3.1, 4), indexTurn(5.5, 6.5)}},
    };
    for (const Case& c : cases) {
        expectSameAnswers(c.turns, c.name);
    }
}

TEST(SpeakerTurnIndexTest, AnswersAsTheScanningLookupForGeneratedTurnLists) {
    // The fixed seed makes every run draw the same lists, so a failure can be repeated.
    QRandomGenerator random(42);
    for (int list = 0; list < 200; ++list) {
        QList<SpeakerTurn> turns;
        // The upper bound is exclusive: a list has 1 to 11 turns.
        const int count = random.bounded(1, 12);
        for (int i = 0; i < count; ++i) {
            // Coarse times on a half-second grid, so bounds meet, overlap and tie often.
            const auto time = [&]() -> std::optional<double> {
                // One bound in eight is absent on average.
                if (random.bounded(8) == 0) {
                    return std::nullopt;
                }
                // Draws of 0 to 39 give times from -2 to 17.5.
                return random.bounded(40) * 0.5 - 2;
            };
            // The two bounds are drawn independently, so a turn may end before it starts, and
            // turns come in no order.
            turns.append(indexTurn(time(), time()));
        }
        expectSameAnswers(turns, "generated");
    }
    // Turns that follow one another, as recorded, with gaps, shared bounds and zero-length turns.
    for (int list = 0; list < 200; ++list) {
        QList<SpeakerTurn> turns;
        double time = random.bounded(3) * 0.5;
        const int count = random.bounded(1, 12);
        for (int i = 0; i < count; ++i) {
            const double start = time;
            // Each step is 0, 0.5 or 1. From 1.0, draws of 2 and then 1 give a turn from 1.0 to
            // 2.0 and a next start of 2.5, while a draw of 0 here gives a zero-length turn.
            time += random.bounded(3) * 0.5;
            // An open turn still moves the time on, so the next start does not depend on whether
            // the end was stored.
            const bool open = random.bounded(6) == 0;
            turns.append(indexTurn(start, open ? std::nullopt : std::optional<double>(time)));
            time += random.bounded(3) * 0.5;
        }
        expectSameAnswers(turns, "in sequence");
    }
}

} // namespace
} // namespace corvel
