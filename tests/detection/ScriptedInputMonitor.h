#pragma once

#include "detection/MeetingInputMonitoring.h"

#include <mutex>

namespace corvel::test {

// The controller's input seam, fed by a test script: each report reaches the subscriber the way
// the real monitor's thread hands it over.
class ScriptedInputMonitor final : public MeetingInputMonitoring {
public:
    void setOnProcessInputChange(Handler handler) override {
        const std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void start() override { ++startCount; }

    bool hasSubscriber() const {
        const std::lock_guard lock(mutex_);
        return static_cast<bool>(handler_);
    }
    void report(const MeetingDetectionProcessState& state) {
        const std::lock_guard lock(mutex_);
        if (handler_) {
            handler_(state);
        }
    }

    int startCount = 0;

private:
    mutable std::mutex mutex_;
    Handler handler_;
};

} // namespace corvel::test
