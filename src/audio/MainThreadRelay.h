#pragma once

#include <QMetaObject>

#include <mutex>

namespace corvel {

// Carries events from a foreign thread (a sound server's, a capture library's) to `target`'s thread
// as queued calls, and stops carrying them the moment the target detaches on its way out. Held
// through a shared pointer by every callback that may still fire after the target is gone.
template <typename Target>
struct MainThreadRelay {
    std::mutex mutex;
    Target* target = nullptr;

    template <typename Fn>
    void post(Fn fn) {
        const std::lock_guard lock(mutex);
        if (target != nullptr) {
            QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
        }
    }
    void detach() {
        const std::lock_guard lock(mutex);
        target = nullptr;
    }
};

} // namespace corvel
