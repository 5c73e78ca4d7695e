/*
 * Records the monitor source of the test sink so that a test can measure how much of the tone was
 * really played. The constructor connects, looks up the sink and starts a stream whose callback
 * fills samples_ under mutex_; toneSeconds stops the stream and analyses what was gathered.
 * waitForPlayback keeps the Qt event loop turning while a test waits for a condition.
 */
#pragma once

#include "ToneAudio.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseRecordStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace corvel::test {

// What the test sink plays, recorded from its monitor.
class SinkMonitor {
public:
    SinkMonitor() {
        int error = 0;
        connection_ = PulseConnection::connect(QStringLiteral("Corvel tests"), &error);
        const std::optional<PulseSinkInfo> sink =
            connection_ ? connection_->sinkInfo(QStringLiteral("test_sink")) : std::nullopt;
        // Without a connection or the sink, stream_ stays null and isRecording() is false; check
        // that before calling toneSeconds.
        if (!sink) {
            return;
        }
        stream_ = std::make_unique<PulseRecordStream>(
            *connection_, sink->monitorSourceName, kRate, kChannels,
            [this](std::span<const std::byte> data) {
                const std::lock_guard lock(mutex_);
                // The stream delivers raw bytes, read here as interleaved floats: 3840 bytes are
                // 960 floats, or 480 stereo frames.
                const auto* floats = reinterpret_cast<const float*>(data.data());
                samples_.insert(samples_.end(), floats, floats + data.size() / sizeof(float));
            },
            [](PulseStreamEvent) {});
        started_ = stream_->start() == 0;
    }
    bool isRecording() const { return started_; }
    // Stops recording and says how long the tone was heard.
    double toneSeconds() {
        stream_->stop();
        const std::lock_guard lock(mutex_);
        return ToneAudio::toneSeconds(samples_, kChannels, kRate);
    }

    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

private:
    std::unique_ptr<PulseConnection> connection_;
    std::unique_ptr<PulseRecordStream> stream_;
    std::mutex mutex_;
    std::vector<float> samples_;
    bool started_ = false;
};

// Real daemons on a loaded machine: waits are generous and end as soon as the condition holds.
inline bool waitForPlayback(const std::function<bool()>& condition, int milliseconds = 60000) {
    const QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // wait of 0.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Queued signals and timers of this thread run here; a plain sleep would hold back the
        // events the condition may depend on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace corvel::test
