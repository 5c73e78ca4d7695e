#pragma once

namespace corvel {

// Told by `CoreAudioTapRecorder` at the end of each attempt to open the microphone, on the recorder's
// worker thread, once the attempt's stream is open (or failed to open) and before the main thread
// decides whether that stream is still wanted. The worker runs nothing else until it returns, which
// is what lets a caller line a second microphone restart up behind the first. The app passes none.
class MicrophoneAttemptObserver {
public:
    virtual ~MicrophoneAttemptObserver() = default;

    // Worker thread only; must not reach the recorder.
    virtual void microphoneAttemptEnded() = 0;

protected:
    MicrophoneAttemptObserver() = default;
    MicrophoneAttemptObserver(const MicrophoneAttemptObserver&) = default;
    MicrophoneAttemptObserver& operator=(const MicrophoneAttemptObserver&) = default;
};

} // namespace corvel
