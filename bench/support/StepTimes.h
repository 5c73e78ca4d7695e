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
    void report(benchmark::State& state, const char* prefix = "") const { report(state, prefix, times_); }
    // The first step apart, as `first_ms`, and the later ones as `repeat_p50_ms`, `repeat_p99_ms` and
    // `repeat_max_ms`. A first opening pays once per process what later ones find ready (fonts, styles,
    // glyph and pixmap caches): the first step is cold when its benchmark is the first to draw in the
    // process (run it alone, with --benchmark_filter).
    void reportFirstApart(benchmark::State& state) const {
        if (times_.empty()) {
            return;
        }
        state.counters["first_ms"] = times_.front();
        report(state, "repeat_", std::vector<double>(times_.begin() + 1, times_.end()));
    }

private:
    static void report(benchmark::State& state, const char* prefix, std::vector<double> times) {
        if (times.empty()) {
            return;
        }
        std::sort(times.begin(), times.end());
        const auto at = [&times](double quantile) {
            return times[std::min(times.size() - 1, static_cast<std::size_t>(quantile * times.size()))];
        };
        state.counters[std::string(prefix) + "p50_ms"] = at(0.5);
        state.counters[std::string(prefix) + "p99_ms"] = at(0.99);
        state.counters[std::string(prefix) + "max_ms"] = times.back();
    }

    std::vector<double> times_;
};

} // namespace corvel::bench
