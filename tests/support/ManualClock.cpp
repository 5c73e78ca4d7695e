#include "support/ManualClock.h"

#include "foundation/AsyncResult.h"

#include <cmath>

namespace corvel {

struct ManualClock::Sleeper {
    std::chrono::nanoseconds deadline;
    std::coroutine_handle<> handle;
    bool cancelled = false;
};

struct ManualClock::Shared {
    QDateTime wallAtZero;
    std::chrono::nanoseconds uptime{0};
    std::uint64_t nextSequence = 0;
    // Keyed by (deadline, sequence) so equal deadlines resume in the order they were scheduled.
    // Not owning: each sleeper lives in its sleeping coroutine's frame, which outlives its entry here.
    std::map<std::pair<std::chrono::nanoseconds, std::uint64_t>, Sleeper*> sleepers;
};

ManualClock::ManualClock(QDateTime start)
    : shared_(std::make_shared<Shared>()) {
    shared_->wallAtZero = start.toUTC();
}

ManualClock::~ManualClock() {
    // Sleepers left behind are cancelled so their coroutines can finish rather than leak.
    auto sleepers = std::move(shared_->sleepers);
    for (auto& [key, sleeper] : sleepers) {
        sleeper->cancelled = true;
        detail::resumeOnMainThread(sleeper->handle);
    }
}

QDateTime ManualClock::now() const {
    return shared_->wallAtZero.addMSecs(
        std::chrono::duration_cast<std::chrono::milliseconds>(shared_->uptime).count());
}

std::chrono::nanoseconds ManualClock::uptime() const {
    return shared_->uptime;
}

QCoro::Task<void> ManualClock::sleep(double seconds, CancellationToken token) const {
    token.throwIfCancelled();
    if (!(seconds > 0)) {
        co_return;
    }
    const double clamped = std::min(seconds, 1e9);
    auto sleeper = std::make_shared<Sleeper>();
    sleeper->deadline = shared_->uptime + std::chrono::nanoseconds(std::llround(clamped * 1e9));
    const auto key = std::make_pair(sleeper->deadline, shared_->nextSequence++);

    // Raw pointers only: g++ 12 can destroy a co_await operand's temporaries twice, so awaiters stay
    // trivially destructible and the objects they point at live in this frame.
    struct Awaiter {
        Shared* shared;
        Sleeper* sleeper;
        std::pair<std::chrono::nanoseconds, std::uint64_t> key;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            sleeper->handle = handle;
            shared->sleepers.emplace(key, sleeper);
        }
        void await_resume() const {
            if (sleeper->cancelled) {
                throw CancellationError();
            }
        }
    };

    std::weak_ptr<Shared> weakShared = shared_;
    auto registration = token.onCancel([weakShared, sleeper, key] {
        auto shared = weakShared.lock();
        if (!shared || shared->sleepers.erase(key) == 0) {
            return;
        }
        sleeper->cancelled = true;
        detail::resumeOnMainThread(sleeper->handle);
    });
    co_await Awaiter{shared_.get(), sleeper.get(), key};
}

void ManualClock::advance(double seconds) {
    const auto shared = shared_; // resumed code may destroy the clock
    const auto target = shared->uptime + std::chrono::nanoseconds(std::llround(std::max(0.0, seconds) * 1e9));
    while (!shared->sleepers.empty() && shared->sleepers.begin()->first.first <= target) {
        const auto earliest = shared->sleepers.begin();
        Sleeper* const sleeper = earliest->second;
        shared->uptime = std::max(shared->uptime, earliest->first.first);
        shared->sleepers.erase(earliest);
        sleeper->handle.resume();
    }
    shared->uptime = target;
}

void ManualClock::setNow(const QDateTime& now) {
    shared_->wallAtZero =
        now.toUTC().addMSecs(-std::chrono::duration_cast<std::chrono::milliseconds>(shared_->uptime).count());
}

int ManualClock::sleeperCount() const {
    return static_cast<int>(shared_->sleepers.size());
}

double ManualClock::nextDeadline() const {
    if (shared_->sleepers.empty()) {
        return -1;
    }
    return std::chrono::duration<double>(shared_->sleepers.begin()->first.first - shared_->uptime).count();
}

int ManualClock::sleepersDueIn(double seconds) const {
    const auto due = shared_->uptime + std::chrono::nanoseconds(std::llround(seconds * 1e9));
    const auto tolerance = std::chrono::microseconds(1);
    int count = 0;
    for (const auto& [key, sleeper] : shared_->sleepers) {
        if (key.first >= due - tolerance && key.first <= due + tolerance) {
            ++count;
        }
    }
    return count;
}

} // namespace corvel
