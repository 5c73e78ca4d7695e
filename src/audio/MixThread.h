#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace corvel {

// A recorder's serial mix (or write) thread: runs posted work in order and a periodic tick. Ticks follow
// an absolute schedule, so a late wake-up runs the ticks it missed (up to a bound) and the
// recording's length keeps pace with real time.
class MixThread {
public:
    // `name` is the thread's name as the system shows it (at most 15 characters).
    explicit MixThread(const char* name = "corvel-mix");
    ~MixThread();
    MixThread(const MixThread&) = delete;
    MixThread& operator=(const MixThread&) = delete;

    // Runs `work` on the mix thread and returns when it has run. Run directly when called
    // from the mix thread itself.
    void runSync(const std::function<void()>& work);
    void post(std::function<void()> work);

    // Starts (or restarts) the tick: first at once, then every `period`.
    void startTimer(std::chrono::nanoseconds period, std::function<void()> tick);
    void stopTimer();

    bool isMixThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Ticks run late by more than this many periods are skipped rather than replayed.
    static constexpr int maxCatchUpTicks = 50;

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    std::function<void()> tick_;
    std::chrono::nanoseconds period_{0};
    std::chrono::steady_clock::time_point nextTick_;
    bool timerRunning_ = false;
    bool quit_ = false;
    const char* name_;
    std::thread thread_;
};

} // namespace corvel
