// The main-thread cost of one live transcript update late in a long meeting: the output of the sessions
// that already ended is joined with the current one's and published on the transcript model.
#include "transcription/LiveTranscriptionController.h"
#include "transcription/RecordingTranscriptModel.h"

#include <benchmark/benchmark.h>

namespace {

corvel::TranscriptionOutput meeting(qint64 tokens, qint64 first) {
    corvel::TranscriptionOutput output;
    QStringList words;
    for (qint64 i = first; i < first + tokens; ++i) {
        const double start = 0.35 * static_cast<double>(i);
        const QString word = QStringLiteral("word%1").arg(i);
        words.append(word);
        output.tokens.append({word, start, start + 0.3, QStringLiteral("S%1").arg((i / 40) % 4), 0.9});
        if (i % 40 == 0)
            output.speakerTurns.append({QStringLiteral("S%1").arg((i / 40) % 4), word, start, start + 0.3});
    }
    output.transcript = words.join(QLatin1Char(' '));
    return output;
}

void BM_MergeAndPublish(benchmark::State& state) {
    const corvel::TranscriptionOutput completed = meeting(state.range(0), 0);
    const corvel::TranscriptionOutput current = meeting(200, state.range(0));
    corvel::RecordingTranscriptModel model;
    for (auto _ : state)
        model.setStreaming(corvel::LiveTranscriptionController::merge(completed, current));
}
BENCHMARK(BM_MergeAndPublish)->Arg(30000)->Unit(benchmark::kMicrosecond);

} // namespace
