#pragma once

#include <QObject>

namespace corvel {

// The display levels of system audio and microphone, for the level meters.
class RecordingLevelsModel : public QObject {
    Q_OBJECT

public:
    struct Snapshot {
        float soundWaveLevel = 0.0F;
        float micWaveLevel = 0.0F;

        // Plain float equality: a NaN level always counts as a change.
        bool operator==(const Snapshot&) const = default;
    };

    RecordingLevelsModel(float soundWaveLevel, float micWaveLevel, QObject* parent = nullptr);

    const Snapshot& snapshot() const { return snapshot_; }
    void update(float soundWaveLevel, float micWaveLevel);

Q_SIGNALS:
    void snapshotChanged(const corvel::RecordingLevelsModel::Snapshot& snapshot);

private:
    Snapshot snapshot_;
};

} // namespace corvel
