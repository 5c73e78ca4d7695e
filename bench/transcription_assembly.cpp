// Cost of one "tokens" frame of the live transcript when the session already holds a long meeting:
// each frame settles one word and carries the next few provisional words, as the service sends them.
#include "transcription/LiveTranscriptAssembly.h"

#include <benchmark/benchmark.h>

namespace {

using Token = corvel::RealtimeFrame::Token;

Token word(qint64 index, bool isFinal) {
    const double start = 0.35 * static_cast<double>(index);
    // A new speaker every 40 words: about 750 turns in 30 000 words.
    return {QStringLiteral(" word%1").arg(index), start, start + 0.3,
            QStringLiteral("S%1").arg((index / 40) % 4), isFinal};
}

void BM_TokenFrameOnLongTranscript(benchmark::State& state) {
    const auto existing = static_cast<qint64>(state.range(0));
    corvel::LiveTranscriptAssembly assembly(0, 48000, {});
    QList<Token> history;
    for (qint64 i = 0; i < existing; ++i)
        history.append(word(i, true));
    assembly.handleTokens(history, std::nullopt);
    qint64 next = existing;
    for (auto _ : state) {
        QList<Token> frame{word(next, true)};
        for (qint64 p = 1; p <= 8; ++p)
            frame.append(word(next + p, false));
        ++next;
        benchmark::DoNotOptimize(assembly.handleTokens(frame, std::nullopt));
    }
    state.counters["tokens"] = static_cast<double>(next);
}
BENCHMARK(BM_TokenFrameOnLongTranscript)->Arg(1000)->Arg(30000)->Unit(benchmark::kMicrosecond);

} // namespace
