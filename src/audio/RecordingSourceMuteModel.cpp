/*
 * Keeps the two mute flags and signals them together when an update changes either.
 */
#include "audio/RecordingSourceMuteModel.h"

namespace corvel {

RecordingSourceMuteModel::RecordingSourceMuteModel(bool systemAudioMuted, bool microphoneMuted,
                                                   QObject* parent)
    : QObject(parent)
    , snapshot_{systemAudioMuted, microphoneMuted} {}

void RecordingSourceMuteModel::update(std::optional<bool> systemAudioMuted,
                                      std::optional<bool> microphoneMuted) {
    // With {false, true} held, update(true, nullopt) gives {true, true} and one signal; repeating
    // it changes nothing and stays silent.
    const Snapshot next{systemAudioMuted.value_or(snapshot_.systemAudioMuted),
                        microphoneMuted.value_or(snapshot_.microphoneMuted)};
    if (next == snapshot_) {
        return;
    }
    snapshot_ = next;
    Q_EMIT snapshotChanged(snapshot_);
}

} // namespace corvel
