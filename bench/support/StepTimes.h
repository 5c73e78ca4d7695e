#pragma once

#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace corvel::bench {

// Milliseconds per step, reported as p50, p99 and max.
class StepTimes {
public:
    void add(qint64 nanoseconds) { times_.push_back(static_cast<double>(nanoseconds) / 1e6); }
    void report(benchmark::State& state, const char* prefix = "") {
        if (times_.empty()) {
            return;
        }
        std::sort(times_.begin(), times_.end());
        const auto at = [this](double quantile) {
            return times_[std::min(times_.size() - 1, static_cast<std::size_t>(quantile * times_.size()))];
        };
        state.counters[std::string(prefix) + "p50_ms"] = at(0.5);
        state.counters[std::string(prefix) + "p99_ms"] = at(0.99);
        state.counters[std::string(prefix) + "max_ms"] = times_.back();
    }

private:
    std::vector<double> times_;
};

} // namespace corvel::bench
