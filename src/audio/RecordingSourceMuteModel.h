#pragma once

#include <QObject>

#include <optional>

namespace corvel {

// Which of the two sources the user muted, for the mute buttons and their labels.
class RecordingSourceMuteModel : public QObject {
    Q_OBJECT

public:
    struct Snapshot {
        bool systemAudioMuted = false;
        bool microphoneMuted = false;

        bool operator==(const Snapshot&) const = default;
    };

    RecordingSourceMuteModel(bool systemAudioMuted, bool microphoneMuted, QObject* parent = nullptr);

    const Snapshot& snapshot() const { return snapshot_; }
    // An absent argument keeps that flag.
    void update(std::optional<bool> systemAudioMuted, std::optional<bool> microphoneMuted);

Q_SIGNALS:
    void snapshotChanged(const corvel::RecordingSourceMuteModel::Snapshot& snapshot);

private:
    Snapshot snapshot_;
};

} // namespace corvel
