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

    // Calls `fn(*target)` on the target's thread, unless the target detached before then. The call
    // runs only while the target lives, and the target holds this relay.
    template <typename Fn>
    void post(Fn fn) {
        const std::lock_guard lock(mutex);
        if (target != nullptr) {
            QMetaObject::invokeMethod(
                target,
                [this, fn = std::move(fn)]() mutable {
                    if (target != nullptr) {
                        fn(*target);
                    }
                },
                Qt::QueuedConnection);
        }
    }
    void detach() {
        const std::lock_guard lock(mutex);
        target = nullptr;
    }
};

} // namespace corvel
