#pragma once

#include "audio/MicrophoneAttemptObserver.h"

#include <condition_variable>
#include <mutex>

namespace corvel::test {

// Holds the recorder's worker at the end of the first microphone attempt after `hold()`, until
// `release()` (or its destruction), so that a second restart can begin while the first is held.
// Attempts before `hold()` and after the held one pass straight through.
class HeldMicrophoneAttempt final : public MicrophoneAttemptObserver {
public:
    HeldMicrophoneAttempt() = default;
    HeldMicrophoneAttempt(const HeldMicrophoneAttempt&) = delete;
    HeldMicrophoneAttempt& operator=(const HeldMicrophoneAttempt&) = delete;
    // It outlives the recorder, whose end waits for the worker: a test releases it before the
    // recorder goes, an early return included.
    ~HeldMicrophoneAttempt() override { release(); }

    void hold() {
        const std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // Whether the held attempt has reached the end and waits.
    bool entered() const {
        const std::lock_guard lock(mutex_);
        return entered_;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    void microphoneAttemptEnded() override {
        std::unique_lock lock(mutex_);
        if (!armed_ || entered_) {
            return;
        }
        entered_ = true;
        changed_.wait(lock, [this] { return released_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool entered_ = false;
    bool released_ = false;
};

} // namespace corvel::test
