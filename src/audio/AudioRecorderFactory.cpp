/*
 * Chooses between two recorder back ends by whether a sound server answers. makeRecorder runs the
 * blocking probe on a worker and resumes with its result. The clock is held by reference across
 * that wait, so it must outlive the task.
 */
#include "audio/AudioRecorderFactory.h"

#include "audio/CoreAudioTapRecorder.h"
#include "audio/ScreenCaptureRecorder.h"
#include "foundation/SerialWorker.h"
#include "platform/pulse/PulseConnection.h"

namespace corvel {

bool AudioRecorderFactory::pulseServerAnswers() {
    int status = 0;
    // Only whether a connection came back matters; the status is not passed on.
    return PulseConnection::connect(QStringLiteral("Corvel"), &status) != nullptr;
}

QCoro::Task<std::unique_ptr<AudioRecorder>>
AudioRecorderFactory::makeRecorder(std::shared_ptr<CaptureTapRegistry> taps, const AsyncClock& clock,
                                   uint32_t permissionTapID) {
    // A held tap means the server answered a moment ago.
    bool pulse = permissionTapID != 0;
    if (!pulse) {
        SerialWorker worker(QStringLiteral("Corvel.AudioRecorderFactory"));
        auto probe = [] { return pulseServerAnswers(); };
        pulse = co_await worker.run(std::move(probe));
    }
    if (pulse) {
        auto recorder = std::make_unique<CoreAudioTapRecorder>(std::move(taps), clock);
        // Also called with 0 when the probe, rather than a held tap, showed that the server
        // answers.
        recorder->setAdoptedTapID(permissionTapID);
        co_return recorder;
    }
    if (permissionTapID != 0) {
        taps->destroyTap(permissionTapID);
    }
    co_return std::make_unique<ScreenCaptureRecorder>(clock);
}

} // namespace corvel
