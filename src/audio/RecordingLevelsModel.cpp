/*
 * Keeps the latest pair of levels and sends both in one signal when either differs.
 */
#include "audio/RecordingLevelsModel.h"

namespace corvel {

RecordingLevelsModel::RecordingLevelsModel(float soundWaveLevel, float micWaveLevel, QObject* parent)
    : QObject(parent)
    , snapshot_{soundWaveLevel, micWaveLevel} {}

void RecordingLevelsModel::update(float soundWaveLevel, float micWaveLevel) {
    const Snapshot next{soundWaveLevel, micWaveLevel};
    if (next == snapshot_) {
        return;
    }
    // Stored before the signal, so slots calling snapshot() see the new pair.
    snapshot_ = next;
    Q_EMIT snapshotChanged(snapshot_);
}

} // namespace corvel
