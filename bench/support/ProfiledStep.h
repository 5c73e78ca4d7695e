#pragma once

#include <valgrind/callgrind.h>

namespace corvel::bench {

// Counts one step alone under callgrind: run the program with
// `valgrind --tool=callgrind --instr-atstart=no` and only the steps made while a ProfiledStep that was
// asked to is alive are instrumented (a benchmark's first opening, say). Outside valgrind it does
// nothing and costs nothing.
class ProfiledStep {
public:
    explicit ProfiledStep(bool profiled)
        : profiled_(profiled) {
        if (profiled_) {
            CALLGRIND_START_INSTRUMENTATION;
        }
    }
    ~ProfiledStep() {
        if (profiled_) {
            CALLGRIND_STOP_INSTRUMENTATION;
        }
    }
    ProfiledStep(const ProfiledStep&) = delete;
    ProfiledStep& operator=(const ProfiledStep&) = delete;

private:
    bool profiled_;
};

} // namespace corvel::bench
