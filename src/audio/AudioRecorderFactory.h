#pragma once

#include "audio/AudioRecorder.h"
#include "audio/CaptureTapRegistry.h"
#include "foundation/AsyncClock.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>

namespace corvel {

// Picks the recorder: the primary one when a PulseAudio-protocol server (PulseAudio, or
// PipeWire's pulse server) answers, else the one on PipeWire's own API.
class AudioRecorderFactory {
public:
    // `permissionTapID` is the permission probe's tap; the primary recorder adopts it, the
    // fallback has no use for it and destroys it.
    static QCoro::Task<std::unique_ptr<AudioRecorder>>
    makeRecorder(std::shared_ptr<CaptureTapRegistry> taps, const AsyncClock& clock, uint32_t permissionTapID);

    // Blocks on the sound server: not on the main thread.
    static bool pulseServerAnswers();
};

} // namespace corvel
