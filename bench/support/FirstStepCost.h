#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <ctime>

namespace corvel::bench {

// The main thread's processor time and the process's page faults over one step (a first opening),
// apart from the wall time: what the step itself spent, whatever else the machine runs. Reported as
// `first_cpu_ms` and `first_minor_faults`; wall time beyond the processor time is time the thread
// waited (for a core, or for the display server).
class FirstStepCost {
public:
    void begin() {
        cpuAtStart_ = threadCpuMs();
        faultsAtStart_ = minorFaults();
    }
    void end() {
        cpuMs_ = threadCpuMs() - cpuAtStart_;
        faults_ = minorFaults() - faultsAtStart_;
    }
    void report(benchmark::State& state) const {
        state.counters["first_cpu_ms"] = cpuMs_;
        state.counters["first_minor_faults"] = static_cast<double>(faults_);
    }

private:
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    static long minorFaults() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }

    double cpuAtStart_ = 0;
    long faultsAtStart_ = 0;
    double cpuMs_ = 0;
    long faults_ = 0;
};

} // namespace corvel::bench
