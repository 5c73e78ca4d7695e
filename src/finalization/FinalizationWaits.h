#pragma once

#include <QList>

namespace corvel {

// The waits between the rounds of the server-note watch and of the repair loop: the k-th wait,
// counted from 0, is delays[min(k, count - 1)] seconds, so the last value repeats for as long as
// the loop runs; an empty list waits 60 s every time.
namespace FinalizationWaits {

inline constexpr double kEmptyListWait = 60;

QList<double> defaultServerNoteWatchDelays();
QList<double> defaultRecordingRepairDelays();

double pick(const QList<double>& delays, qint64 attempt);

} // namespace FinalizationWaits
} // namespace corvel
