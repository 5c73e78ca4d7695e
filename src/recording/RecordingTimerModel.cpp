/*
 * Turns the recorder's fractional duration and an optional countdown end into whole seconds, and
 * these into the clock text. Both values count recording time, so the time left is simply their
 * difference. Changes are signalled only when a whole second differs.
 */
#include "recording/RecordingTimerModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvel {
namespace {

// Whole seconds of a duration: NaN counts as 0 and huge values saturate, so a corrupt duration
// never becomes undefined behaviour in the conversion.
qint64 wholeSeconds(double seconds, bool roundUp) {
    // Negated so that NaN, which fails the comparison, lands here too.
    if (!(seconds > 0))
        return 0;
    const double whole = roundUp ? std::ceil(seconds) : std::trunc(seconds);
    // Below 2^53, so the double is exact and fits a qint64.
    constexpr double kLargest = 9.0e15;
    return static_cast<qint64>(std::min(whole, kLargest));
}

} // namespace

RecordingTimerModel::RecordingTimerModel(qint64 displayedDurationSeconds, QObject* parent)
    : QObject(parent)
    , displayedDurationSeconds_(std::max<qint64>(0, displayedDurationSeconds)) {}

void RecordingTimerModel::setCountdownEndSeconds(std::optional<qint64> seconds) {
    if (countdownEndSeconds_ == seconds)
        return;
    countdownEndSeconds_ = seconds;
    Q_EMIT countdownEndSecondsChanged();
}

void RecordingTimerModel::update(double recordingDuration) {
    const qint64 seconds = wholeSeconds(recordingDuration, false);
    if (seconds == displayedDurationSeconds_)
        return;
    displayedDurationSeconds_ = seconds;
    Q_EMIT displayedDurationSecondsChanged(seconds);
}

// Rounding up favours the user: an end at 59.2 becomes 60, so a clock at 59 still shows one second
// left.
void RecordingTimerModel::startCountdown(double endingAt) {
    setCountdownEndSeconds(wholeSeconds(endingAt, true));
}

QString RecordingTimerModel::menuBarTimerText() const {
    if (!countdownEndSeconds_)
        return clockText(displayedDurationSeconds_);
    const qint64 remaining = std::max<qint64>(0, *countdownEndSeconds_ - displayedDurationSeconds_);
    return QChar(0x2212) + clockText(remaining);
}

// Expects a non-negative value: 65 gives 1:05 and 3725 gives 1:02:05.
QString RecordingTimerModel::clockText(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    const auto two = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    if (seconds < 3600)
        return QString::number(minutes) + u':' + two(rest);
    return QString::number(hours) + u':' + two(minutes) + u':' + two(rest);
}

} // namespace corvel
