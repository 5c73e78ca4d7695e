#pragma once

#include "platform/pipewire/PipeWireLibrary.h"

namespace corvel {

// Holds the thread loop's lock for a scope, as every PipeWire call from outside its thread needs.
class PipeWireLoopLock {
public:
    PipeWireLoopLock(const PipeWireLibrary& library, pw_thread_loop* loop)
        : library_(library)
        , loop_(loop) {
        library_.threadLoopLock(loop_);
    }
    ~PipeWireLoopLock() { library_.threadLoopUnlock(loop_); }
    PipeWireLoopLock(const PipeWireLoopLock&) = delete;
    PipeWireLoopLock& operator=(const PipeWireLoopLock&) = delete;

private:
    const PipeWireLibrary& library_;
    pw_thread_loop* loop_;
};

} // namespace corvel
