#pragma once

// Valgrind's header is not among the build's packages: without it a step is never singled out.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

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
