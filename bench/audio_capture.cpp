// Costs on the recording path: one mix step, conversion of captured audio, the capture
// callback's hand-off, and replaying a long recording through the PCM reader.
#include "audio/AudioSampleMixer.h"
#include "audio/CaptureBufferQueue.h"
#include "audio/CaptureConverter.h"
#include "audio/LocalRecordingPCMReader.h"
#include "audio/WavFileWriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::vector<float> stereoTone(int frames, double rate) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        const auto v = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 440.0 * f / rate));
        out[static_cast<size_t>(2 * f)] = v;
        out[static_cast<size_t>(2 * f + 1)] = v;
    }
    return out;
}

// One 20 ms step at 24 kHz with ten seconds queued on each source: append what a tick brings,
// take one chunk.
void BM_MixStepDeepQueues(benchmark::State& state) {
    corvel::AudioSampleMixer mixer;
    const std::vector<int16_t> tick(480, 1200);
    const std::vector<int16_t> backlog(240000, -800);
    mixer.append(corvel::AudioSampleMixer::Source::system, backlog);
    mixer.append(corvel::AudioSampleMixer::Source::microphone, backlog);
    for (auto _ : state) {
        mixer.append(corvel::AudioSampleMixer::Source::system, tick);
        mixer.append(corvel::AudioSampleMixer::Source::microphone, tick);
        benchmark::DoNotOptimize(mixer.mixedChunk(480, true));
    }
}
BENCHMARK(BM_MixStepDeepQueues);

// One second of 48 kHz stereo in 10 ms buffers to 24 kHz mono. The rate counter is the
// real-time factor: seconds of audio converted per second of work.
void BM_ConvertOneSecond48kStereoTo24kMono(benchmark::State& state) {
    auto converter = corvel::CaptureConverter::create({corvel::CaptureFormat::SampleType::float32, 48000, 2},
                                                      24000, nullptr);
    const std::vector<float> buffer = stereoTone(480, 48000);
    const auto bytes = std::as_bytes(std::span(buffer));
    std::vector<int16_t> out;
    out.reserve(1024);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            out.clear();
            converter->convert(bytes, out, nullptr);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertOneSecond48kStereoTo24kMono)->Unit(benchmark::kMillisecond);

// What the sound server's thread does per 10 ms buffer of 48 kHz stereo: copy it into the
// queue. The mix thread's drain is included so the queue never fills.
void BM_CaptureCallbackCopyAndPost(benchmark::State& state) {
    corvel::CaptureBufferQueue queue;
    const std::vector<float> buffer = stereoTone(480, 48000);
    const auto bytes = std::as_bytes(std::span(buffer));
    const corvel::CaptureFormat format{corvel::CaptureFormat::SampleType::float32, 48000, 2};
    size_t drained = 0;
    for (auto _ : state) {
        queue.push(format, bytes);
        queue.drain(
            [&](const corvel::CaptureFormat&, std::span<const std::byte> data) { drained += data.size(); });
    }
    benchmark::DoNotOptimize(drained);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CaptureCallbackCopyAndPost);

// Replaying 300 s of a recording in 16000-byte reads, as live transcription does after a
// reconnect.
void BM_ReplayThroughPCMReader(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.wav"));
    {
        corvel::WavFileWriter writer(path, 24000);
        const std::vector<int16_t> second(24000, 321);
        for (int s = 0; s < 300; ++s) {
            writer.append(second);
        }
    }
    constexpr int64_t total = 300LL * 24000 * 2;
    for (auto _ : state) {
        corvel::LocalRecordingPCMReader reader(path, 24000, 1);
        int64_t offset = 0;
        while (offset + 16000 <= total) {
            const auto bytes = reader.read(offset, 16000);
            benchmark::DoNotOptimize(bytes);
            offset += 16000;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}
BENCHMARK(BM_ReplayThroughPCMReader)->Unit(benchmark::kMillisecond);

} // namespace
