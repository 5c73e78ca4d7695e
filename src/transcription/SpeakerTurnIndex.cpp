#include "transcription/SpeakerTurnIndex.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>

namespace corvel {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr qsizetype kNoTurn = -1;

// The stretch of the timeline a turn is spoken over, as the scanning lookup reads it: a missing
// start reaches back forever, a missing end runs to the next turn's start (the last turn's forever),
// and only a last turn with both times keeps its end moment.
struct TurnSpan {
    double start = -kInfinity;
    double end = kInfinity;
    bool endIncluded = false;
    bool usable = true;
};

TurnSpan spanOf(const QList<SpeakerTurn>& turns, qsizetype i) {
    const bool last = i + 1 == turns.size();
    const std::optional<double> end =
        turns[i].endTime ? turns[i].endTime : (last ? std::nullopt : turns[i + 1].startTime);
    TurnSpan span;
    // The scanning lookup keeps the end moment only for a last turn that has both its times.
    span.endIncluded = last && turns[i].startTime && end;
    if (turns[i].startTime) {
        span.start = *turns[i].startTime;
    }
    if (end) {
        span.end = *end;
    }
    // A NaN bound fails every comparison, and a turn with neither bound places nothing: neither is
    // ever the one spoken.
    span.usable = (turns[i].startTime || end) && !std::isnan(span.start) && !std::isnan(span.end);
    return span;
}

// The first turn covering each slot of `boundaries` (see the index's members), or -1.
std::vector<qsizetype> slotTurnsOf(const std::vector<TurnSpan>& spans,
                                   const std::vector<double>& boundaries) {
    const auto pointSlot = [&boundaries](double bound) {
        const auto at = std::lower_bound(boundaries.begin(), boundaries.end(), bound);
        return static_cast<qsizetype>(2 * (at - boundaries.begin()) + 1);
    };
    const qsizetype slotCount = static_cast<qsizetype>(2 * boundaries.size() + 1);
    // Each turn covers a run of slots; a sweep keeps the covering turns in a min-heap by turn, and a
    // turn whose run has ended leaves it when it reaches the top.
    struct Run {
        qsizetype first;
        qsizetype last;
        qsizetype turn;
    };
    std::vector<Run> runs;
    runs.reserve(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        const TurnSpan& span = spans[i];
        if (!span.usable || span.start == kInfinity || span.end == -kInfinity) {
            continue;
        }
        const qsizetype first = span.start == -kInfinity ? 0 : pointSlot(span.start);
        const qsizetype last =
            span.end == kInfinity ? slotCount - 1 : pointSlot(span.end) - (span.endIncluded ? 0 : 1);
        if (first <= last) {
            runs.push_back({first, last, static_cast<qsizetype>(i)});
        }
    }
    const auto startsEarlier = [](const Run& a, const Run& b) {
        return a.first < b.first || (a.first == b.first && a.turn < b.turn);
    };
    if (!std::is_sorted(runs.begin(), runs.end(), startsEarlier)) {
        std::sort(runs.begin(), runs.end(), startsEarlier);
    }
    std::vector<qsizetype> slotTurns(static_cast<size_t>(slotCount), kNoTurn);
    const auto laterTurn = [](const Run& a, const Run& b) { return a.turn > b.turn; };
    std::priority_queue<Run, std::vector<Run>, decltype(laterTurn)> covering(laterTurn);
    auto next = runs.begin();
    for (qsizetype slot = 0; slot < slotCount; ++slot) {
        for (; next != runs.end() && next->first == slot; ++next) {
            covering.push(*next);
        }
        while (!covering.empty() && covering.top().last < slot) {
            covering.pop();
        }
        if (!covering.empty()) {
            slotTurns[static_cast<size_t>(slot)] = covering.top().turn;
        }
    }
    return slotTurns;
}

// Whether the turns follow one another without overlapping, each with both its times, as a
// recorded transcript does: then at most one turn holds any moment.
bool followOneAnother(const std::vector<TurnSpan>& spans) {
    for (size_t i = 0; i < spans.size(); ++i) {
        const TurnSpan& span = spans[i];
        if (!span.usable || !std::isfinite(span.start) || !std::isfinite(span.end) || span.start > span.end ||
            (i + 1 < spans.size() && span.end > spans[i + 1].start)) {
            return false;
        }
    }
    return true;
}

} // namespace

SpeakerTurnIndex::SpeakerTurnIndex(const QList<SpeakerTurn>& turns) {
    std::vector<TurnSpan> spans;
    spans.reserve(static_cast<size_t>(turns.size()));
    candidates_.reserve(2 * spans.capacity());
    for (qsizetype i = 0; i < turns.size(); ++i) {
        spans.push_back(spanOf(turns, i));
        for (const std::optional<double>& time : {turns[i].startTime, turns[i].endTime}) {
            if (time && std::isfinite(*time) && *time >= 0) {
                candidates_.push_back({*time, i});
            }
        }
    }
    // A recorded transcript comes in order: its times are sorted already and need only a check.
    const auto earlier = [](const Candidate& a, const Candidate& b) {
        return a.time < b.time || (a.time == b.time && a.turn < b.turn);
    };
    if (!std::is_sorted(candidates_.begin(), candidates_.end(), earlier)) {
        std::sort(candidates_.begin(), candidates_.end(), earlier);
    }
    if (followOneAnother(spans)) {
        spoken_ = Spoken::inSequence;
        starts_.reserve(spans.size());
        ends_.reserve(spans.size());
        for (const TurnSpan& span : spans) {
            starts_.push_back(span.start);
            ends_.push_back(span.end);
        }
        lastEndIncluded_ = !spans.empty() && spans.back().endIncluded;
        return;
    }
    spoken_ = Spoken::anyOrder;
    boundaries_.reserve(2 * spans.size());
    for (const TurnSpan& span : spans) {
        for (const double bound : {span.start, span.end}) {
            if (span.usable && std::isfinite(bound)) {
                boundaries_.push_back(bound);
            }
        }
    }
    std::sort(boundaries_.begin(), boundaries_.end());
    boundaries_.erase(std::unique(boundaries_.begin(), boundaries_.end()), boundaries_.end());
    slotTurns_ = slotTurnsOf(spans, boundaries_);
}

std::optional<qsizetype> SpeakerTurnIndex::activeSpeakerTurnIndex(double time) const {
    if (!std::isfinite(time)) {
        return std::nullopt;
    }
    const double t = time <= 0 ? 0 : time;
    return spoken_ == Spoken::inSequence ? activeInSequenceAt(t) : activeAt(t);
}

std::optional<qsizetype> SpeakerTurnIndex::evidenceSpeakerTurnIndex(double time) const {
    if (!std::isfinite(time) || time < 0) {
        return std::nullopt;
    }
    if (const std::optional<qsizetype> active = activeSpeakerTurnIndex(time)) {
        return active;
    }
    return nearestWithinOneSecond(time);
}

std::optional<qsizetype> SpeakerTurnIndex::activeInSequenceAt(double time) const {
    // Every turn before the last one starting by then has ended by then.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), time);
    if (after == starts_.begin()) {
        return std::nullopt;
    }
    const auto turn = static_cast<qsizetype>(after - starts_.begin()) - 1;
    const double end = ends_[static_cast<size_t>(turn)];
    const bool last = after == starts_.end();
    if (time < end || (last && lastEndIncluded_ && time <= end)) {
        return turn;
    }
    return std::nullopt;
}

std::optional<qsizetype> SpeakerTurnIndex::activeAt(double time) const {
    if (slotTurns_.empty()) {
        return std::nullopt;
    }
    const auto at = std::lower_bound(boundaries_.begin(), boundaries_.end(), time);
    const auto k = static_cast<size_t>(at - boundaries_.begin());
    const size_t slot = at != boundaries_.end() && *at == time ? 2 * k + 1 : 2 * k;
    const qsizetype turn = slotTurns_[slot];
    if (turn == kNoTurn) {
        return std::nullopt;
    }
    return turn;
}

std::optional<qsizetype> SpeakerTurnIndex::nearestWithinOneSecond(double time) const {
    if (candidates_.empty()) {
        return std::nullopt;
    }
    const auto above = std::lower_bound(candidates_.begin(), candidates_.end(), time,
                                        [](const Candidate& c, double t) { return c.time < t; });
    const auto distance = [time](const Candidate& c) { return std::abs(c.time - time); };
    double nearest = kInfinity;
    if (above != candidates_.end()) {
        nearest = distance(*above);
    }
    if (above != candidates_.begin()) {
        nearest = std::min(nearest, distance(*std::prev(above)));
    }
    if (!(nearest <= 1.0)) {
        return std::nullopt;
    }
    // Distances grow away from the time on either side, so every candidate as near as the nearest
    // sits next to it; the first turn among them wins, as in a scan in list order.
    qsizetype first = std::numeric_limits<qsizetype>::max();
    for (auto it = above; it != candidates_.end() && distance(*it) == nearest; ++it) {
        first = std::min(first, it->turn);
    }
    for (auto it = above; it != candidates_.begin() && distance(*std::prev(it)) == nearest; --it) {
        first = std::min(first, std::prev(it)->turn);
    }
    return first;
}

} // namespace corvel
