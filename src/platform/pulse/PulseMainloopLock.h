#pragma once

#include <pulse/thread-mainloop.h>

namespace corvel {

// Holds the threaded mainloop's lock for a scope, as every libpulse call from outside its thread needs.
class PulseMainloopLock {
public:
    explicit PulseMainloopLock(pa_threaded_mainloop* mainloop)
        : mainloop_(mainloop) {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~PulseMainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
    PulseMainloopLock(const PulseMainloopLock&) = delete;
    PulseMainloopLock& operator=(const PulseMainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

} // namespace corvel
