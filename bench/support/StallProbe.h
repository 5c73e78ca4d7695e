#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace corvel::bench {

// The largest gap between two turns of a 1 ms timer on the main thread: the longest the event loop
// could not answer while the probe ran.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { mark(); });
    }
    void start() {
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop() {
        mark();
        timer_.stop();
    }
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }

private:
    void mark() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// The same probe over an idle event loop for `milliseconds`: what the machine alone costs the loop, so
// a measured stall can be told from the load of the moment. Run it next to the measured work, for as
// long as that work took.
class IdleBaseline {
public:
    void measure(qint64 milliseconds) {
        StallProbe probe;
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(milliseconds, 1)), Qt::PreciseTimer,
                           &loop, &QEventLoop::quit);
        probe.start();
        loop.exec();
        probe.stop();
        longest_ = std::max(longest_, probe.longestMs());
    }
    double longestMs() const { return longest_; }

private:
    double longest_ = 0;
};

} // namespace corvel::bench
