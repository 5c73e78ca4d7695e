/*
 * Decides how a new session joins the stream after a break, using only the counters in Input.
 * decide() first looks for a base offset, trying the replay floor, then the start of replay
 * memory, then a last acknowledgement that covers everything sent. The distance from base to the
 * live point selects a catch-up, a plain resume or failure. Without a base, the plan starts afresh
 * if nothing waits on disk and fails otherwise.
 */
#include "transcription/RealtimeResumePlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvel {

namespace {

constexpr double kDefaultCatchUpCapSeconds = 900;
// One less than the catch-up pace of 40 times real time, so the service reaches the live point.
constexpr double kCatchUpDivisor = 39.0;

// NaN and anything negative become 0; huge values and infinity stop at a quarter of the qint64
// maximum.
qint64 saturated(double value) {
    if (!std::isfinite(value))
        return value > 0 ? std::numeric_limits<qint64>::max() / 4 : 0;
    return static_cast<qint64>(
        std::clamp(value, 0.0, static_cast<double>(std::numeric_limits<qint64>::max() / 4)));
}

} // namespace

QString RealtimeResumePlan::offlineTooLongMessage() {
    return QStringLiteral(
        "Live transcription was offline too long to catch up. Some audio was not transcribed; "
        "the local recording is preserved.");
}

QString RealtimeResumePlan::fellBehindMessage() {
    return QStringLiteral(
        "Live transcription fell too far behind to catch up. Some audio was not transcribed; "
        "the local recording is preserved.");
}

RealtimeResumePlan RealtimeResumePlan::decide(const Input& in) {
    const double byteRate = std::max(1.0, in.byteRate);
    const qint64 live = in.streamOffset + in.pendingFrameSize + in.queueBacklog;
    // With the default limit at 48000 bytes per second this is 900 * 48000 = 43,200,000 bytes.
    const qint64 cap =
        saturated(std::trunc(in.serverCatchUpLimitSeconds.value_or(kDefaultCatchUpCapSeconds))) *
        static_cast<qint64>(byteRate);
    RealtimeResumePlan plan;
    plan.onDisk = in.queueOnDisk + in.pendingOnDiskCount;

    const auto accepted = [&](qint64 candidate) {
        if (candidate >= in.streamOffset || !in.lastAck || candidate > *in.lastAck || live - candidate > cap)
            return false;
        return candidate == in.replayStart || in.wavHoldsBelowMemory;
    };
    qint64 base = 0;
    bool gap = true;
    for (const qint64 candidate : {in.floor, in.replayStart}) {
        if (accepted(candidate)) {
            plan.resumePoint = candidate;
            plan.resumeBytes = candidate;
            base = candidate;
            gap = false;
            break;
        }
    }
    // Everything sent is acknowledged, so nothing needs replay: resumePoint stays empty although
    // the stream has no gap.
    if (!plan.resumePoint && in.lastAck && *in.lastAck == in.streamOffset) {
        base = *in.lastAck;
        gap = false;
    }

    qint64 backlog = live - base;
    if (!gap && backlog >= static_cast<qint64>(byteRate) && backlog <= cap) {
        plan.resumeBytes = base;
        qint64 liveFrom = live;
        if (in.serverCatchUpLimitSeconds) {
            const qint64 frame = 2 * std::max(1, in.numChannels);
            // Audio keeps arriving while the service catches up, so the target lies past live. A
            // mono backlog of 480,000 bytes gives 480,000 / 39 = 12,307, rounded down to 12,306 to
            // end on a whole sample frame.
            const qint64 k = saturated(std::trunc(static_cast<double>(backlog) / kCatchUpDivisor));
            liveFrom = std::max(live, std::min(base + cap - cap % frame, live + (k - k % frame)));
        }
        plan.liveFromBytes = liveFrom;
        plan.catchUpAmount = liveFrom - base;
        return plan;
    }
    if (!gap) {
        // A backlog under one second needs no catch-up, but bytes waiting on disk still make the
        // plan fail.
        if (plan.onDisk <= 0 && backlog <= cap)
            return plan;
    } else {
        if (plan.onDisk <= 0) {
            plan.resumeBytes.reset();
            plan.resumePoint.reset();
            return plan;
        }
        backlog = live - in.floor;
    }
    plan.possible = false;
    plan.resumePoint.reset();
    plan.resumeBytes.reset();
    plan.backlog = backlog;
    plan.seam = !gap;
    plan.failureMessage = backlog > cap ? offlineTooLongMessage() : fellBehindMessage();
    return plan;
}

} // namespace corvel
