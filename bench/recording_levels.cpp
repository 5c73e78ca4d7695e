// Cost of one level sample on the mix thread (every 20 ms, under a lock the main thread also takes):
// target at most 1 µs and no allocation. The program counts every allocation it makes to show the
// second.
#include "recording/LevelTelemetryProcessor.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* pointer = std::malloc(size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}
void operator delete(void* pointer) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    std::free(pointer);
}

namespace {

void BM_LevelIngest(benchmark::State& state) {
    corvel::LevelTelemetryProcessor processor(1.0 / 12.0);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    processor.reset(QUuid::createUuid(), start);
    QDateTime now = start.addSecs(1);
    double uptime = 1000.0;
    float level = 0.0F;
    const long long before = allocations.load();
    for (auto _ : state) {
        uptime += 0.02; // one chunk: every fifth call passes the gate
        level = level > 1.0F ? 0.0F : level + 0.01F;
        benchmark::DoNotOptimize(processor.ingest(level, 1.0F - level, uptime, now));
    }
    state.counters["allocations_per_call"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LevelIngest);

} // namespace
