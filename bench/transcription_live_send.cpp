// Main-thread cost of the live send path without the network: 20 ms chunks go through the audio sink,
// the send loop pops a half-second frame, sends it on a session that accepts at once, keeps it for replay
// and trims the replay window. The window is full (300 s) after the warm-up, so every send also drops
// the oldest frame; nothing of the window is copied.
#include "foundation/UserDefaults.h"
#include "support/ManualClock.h"
#include "transcription/LiveTranscriptionController.h"
#include "transcription/RecordingTranscriptModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

namespace {

using namespace corvel;

class AcceptingSession final : public RealtimeTranscriptionSession {
public:
    RealtimeEventStream events() const override { return stream; }
    RealtimeTranscriptionCheckpoint checkpoint() const override { return {}; }
    std::optional<qint64> liveFromBytes() const override { return std::nullopt; }
    QCoro::Task<void> sendAudioChunk(QByteArray chunk) override {
        sentBytes += chunk.size();
        co_return;
    }
    QCoro::Task<void> finish() override {
        stream.end();
        co_return;
    }
    QCoro::Task<void> cancel() override {
        stream.end();
        co_return;
    }
    bool cancelIfActive() override { return false; }

    RealtimeEventStream stream;
    qint64 sentBytes = 0;
};

class AcceptingProvider final : public RealtimeTranscriptionProvider,
                                public RealtimeTranscriptionProviderResolving {
public:
    TranscriptionProviderCapabilities capabilities() const override { return {true, true, true}; }
    QCoro::Task<std::shared_ptr<RealtimeTranscriptionSession>>
    makeSession(RealtimeTranscriptionRequest) override {
        std::shared_ptr<RealtimeTranscriptionSession> shared =
            session; // g++ 12 moves from a member in co_return
        co_return shared;
    }
    std::shared_ptr<RealtimeTranscriptionProvider> resolveProvider() const override { return self.lock(); }

    std::weak_ptr<AcceptingProvider> self;
    std::shared_ptr<AcceptingSession> session = std::make_shared<AcceptingSession>();
};

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

void BM_SendHalfSecondWithFullReplayWindow(benchmark::State& state) {
    app();
    ManualClock clock;
    UserDefaults defaults;
    RecordingTranscriptModel model;
    auto provider = std::make_shared<AcceptingProvider>();
    provider->self = provider;
    LiveTranscriptionController controller(model, *provider, clock, defaults);
    const std::optional<LiveTranscriptionController::AudioSink> sink =
        QCoro::waitFor(controller.start(24000, QUuid::createUuid(), std::nullopt, std::nullopt));
    if (!sink) {
        state.SkipWithError("the controller did not start");
        return;
    }
    const QByteArray chunk(960, 'x');
    const auto sendHalfSecond = [&] {
        const qint64 before = provider->session->sentBytes;
        for (int i = 0; i < 25; ++i)
            (*sink)(chunk);
        clock.advance(0.5);
        while (provider->session->sentBytes < before + 24000)
            QCoreApplication::processEvents();
    };
    for (int i = 0; i < 620; ++i) // 310 s: the replay window is full
        sendHalfSecond();
    for (auto _ : state)
        sendHalfSecond();
}
BENCHMARK(BM_SendHalfSecondWithFullReplayWindow)->Unit(benchmark::kMicrosecond);

} // namespace
