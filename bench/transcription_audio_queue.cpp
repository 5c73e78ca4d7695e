// The audio queue between the mix thread and the send loop: what one 20 ms append costs while the main
// thread pops, what a pop of a half-second frame costs, and how far the queue grows in a three-hour
// recording whose consumer stalls for 100 s every ten minutes.
#include "transcription/RealtimeAudioQueue.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr qsizetype kChunk = 960;
constexpr qint64 kCapacity = 8 * 1024 * 1024;

// Appends from this thread while another thread pops, and reports the 99th percentile of one append.
void BM_AppendWhilePopping(benchmark::State& state) {
    corvel::RealtimeAudioQueue queue(kCapacity);
    queue.setReadsBackFromDisk(); // a consumer that falls behind meets disk ranges, never an overflow
    std::atomic<bool> running = true;
    std::thread consumer([&] {
        while (running.load(std::memory_order_relaxed))
            benchmark::DoNotOptimize(queue.pop(24000));
    });
    const QByteArray chunk(kChunk, 'x');
    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        queue.append(chunk);
        const auto took = std::chrono::steady_clock::now() - started;
        micros.push_back(std::chrono::duration<double, std::micro>(took).count());
    }
    running = false;
    consumer.join();
    std::sort(micros.begin(), micros.end());
    state.counters["p99_us"] = micros.empty() ? 0 : micros[micros.size() * 99 / 100];
    state.counters["p50_us"] = micros.empty() ? 0 : micros[micros.size() / 2];
}
BENCHMARK(BM_AppendWhilePopping);

// One pop that joins 25 chunks into a 24 000-byte frame.
void BM_PopHalfSecond(benchmark::State& state) {
    corvel::RealtimeAudioQueue queue(kCapacity);
    const QByteArray chunk(kChunk, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 25; ++i)
            queue.append(chunk);
        state.ResumeTiming();
        benchmark::DoNotOptimize(queue.pop(24000));
    }
}
BENCHMARK(BM_PopHalfSecond);

// Three hours of chunks; the consumer pops as the send loop would at 3x, except for a 100 s stall every
// ten minutes. Read-back is on, so the queue never holds more than its capacity.
void BM_ThreeHourSoak(benchmark::State& state) {
    for (auto _ : state) {
        corvel::RealtimeAudioQueue queue(kCapacity);
        queue.setReadsBackFromDisk();
        const QByteArray chunk(kChunk, 'x');
        qint64 peakHeld = 0;
        for (qint64 i = 0; i < 540000; ++i) {
            queue.append(chunk);
            const qint64 second = i / 50;
            const bool stalled = second % 600 < 100;
            if (!stalled && i % 25 == 0) {
                for (int pops = 0; pops < 3; ++pops)
                    benchmark::DoNotOptimize(queue.pop(24000));
            }
            peakHeld = std::max(peakHeld, queue.counters().byteCount);
        }
        state.counters["peak_queue_MiB"] = static_cast<double>(peakHeld) / (1024.0 * 1024.0);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ThreeHourSoak)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
