#include "platform/pulse/PulseAbort.h"

#include <pulse/thread-mainloop.h>

namespace corvel {

void PulseAbort::fire() {
    const std::lock_guard lock(mutex_);
    fired_.store(true);
    if (mainloop_ != nullptr) {
        // The waiting thread holds the mainloop lock only between its waits, so this takes it
        // while that thread sleeps in one, and wakes it to see the flag.
        pa_threaded_mainloop_lock(mainloop_);
        pa_threaded_mainloop_signal(mainloop_, 0);
        pa_threaded_mainloop_unlock(mainloop_);
    }
}

bool PulseAbort::attach(pa_threaded_mainloop* mainloop) {
    const std::lock_guard lock(mutex_);
    if (fired_.load()) {
        return false;
    }
    mainloop_ = mainloop;
    return true;
}

void PulseAbort::detach(pa_threaded_mainloop* mainloop) {
    const std::lock_guard lock(mutex_);
    if (mainloop_ == mainloop) {
        mainloop_ = nullptr;
    }
}

} // namespace corvel
