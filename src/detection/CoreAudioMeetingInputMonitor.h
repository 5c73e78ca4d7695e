#pragma once

#include "detection/MeetingInputMonitoring.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class QThread;

namespace corvel {

// Watches which processes of catalogued applications record from the sound server (PulseAudio, or
// PipeWire's pulse server), through the server's recording streams, and reports each change of a
// process's running-input state. Knows nothing of preferences, prompts or recording.
//
// Everything but start() and the destructor runs on the monitor's own thread
// ("com.corvel.app.meeting-detection"): passes, the server connection, the poll timer (first after
// 1 s, then every 2 s) and the reports. Server events (streams and clients appearing, changing or
// leaving; the connection lost) each queue a pass, at most one waiting. The first pass is the
// baseline: processes already recording then are observed but not reported. A lost connection
// counts as an empty stream list (running processes report false); the next poll reconnects and
// reports them again.
class CoreAudioMeetingInputMonitor final : public MeetingInputMonitoring {
public:
    struct Timing {
        std::chrono::milliseconds firstPoll{1000};
        std::chrono::milliseconds pollInterval{2000};
    };

    explicit CoreAudioMeetingInputMonitor(Timing timing);
    CoreAudioMeetingInputMonitor();
    // Stops the timer, detaches from the server's events and joins the thread before the
    // connection closes: no callback reaches a freed monitor.
    ~CoreAudioMeetingInputMonitor() override;
    CoreAudioMeetingInputMonitor(const CoreAudioMeetingInputMonitor&) = delete;
    CoreAudioMeetingInputMonitor& operator=(const CoreAudioMeetingInputMonitor&) = delete;

    void setOnProcessInputChange(Handler handler) override;
    void start() override;

    bool hasEstablishedBaseline() const;
    // Passes run so far, the baseline included (diagnostics: a pass per poll means the monitor lives).
    int completedPassCount() const;

    static constexpr char kThreadName[] = "com.corvel.app.meeting-detection";

private:
    class Worker;
    struct PassGate;

    void report(const MeetingDetectionProcessState& state);

    Timing timing_;
    bool isStarted_ = false;
    std::shared_ptr<PassGate> gate_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<Worker> worker_;
    std::mutex handlerMutex_;
    Handler handler_;
};

} // namespace corvel
