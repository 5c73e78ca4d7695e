#pragma once

#include "detection/MeetingDetectionProcessState.h"

#include <functional>

namespace corvel {

// The source of input reports for the meeting detection controller: which processes of catalogued
// applications start or stop using audio input.
class MeetingInputMonitoring {
public:
    using Handler = std::function<void(const MeetingDetectionProcessState&)>;

    virtual ~MeetingInputMonitoring() = default;

    // The one subscriber, called on the monitor's own thread for each report, in order. Thread-safe:
    // once this returns, the previous handler is neither running nor called again.
    virtual void setOnProcessInputChange(Handler handler) = 0;
    // Begins observation; a second call does nothing.
    virtual void start() = 0;
};

} // namespace corvel
