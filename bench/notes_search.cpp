// Find-in-transcript on a 3-hour transcript (2,700 turns, about 170,000 characters), synchronous on
// the main thread: each step of typing a 6-letter query, and a refresh after one new turn, each
// under 5 ms.
#include "notes/TranscriptSearchIndex.h"
#include "notes/TranscriptSearchSegment.h"
#include "notes/TranscriptSearchState.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

using namespace corvel;

// Turns start 4 seconds apart, so 2,700 of them span 10,800 seconds, which is three hours. The
// text depends only on i modulo 10, so ten texts repeat through the list.
QList<SpeakerTurn> threeHourTranscript() {
    const QStringList words{QStringLiteral("the"),       QStringLiteral("roadmap"),
                            QStringLiteral("décision"),  QStringLiteral("customer"),
                            QStringLiteral("launch"),    QStringLiteral("budget"),
                            QStringLiteral("Ünterlage"), QStringLiteral("review"),
                            QStringLiteral("and"),       QStringLiteral("timeline")};
    QList<SpeakerTurn> turns;
    for (int i = 0; i < 2700; ++i) {
        QString text;
        // A step of 3 shares no factor with the ten words, so no word repeats within a turn. Turn
        // 0 takes words 0, 3, 6, 9, 2, 5, 8 and 1, stopping at 60 characters, 59 once trimmed.
        for (int w = 0; text.size() < 58; ++w)
            text += words[(i * 7 + w * 3) % words.size()] + QLatin1Char(' ');
        turns.append({QStringLiteral("Speaker %1").arg(i % 4), text.trimmed(), i * 4.0, i * 4.0 + 3.5});
    }
    return turns;
}

// The segments are built before the loop, so the time covers only cutting the prefix and searching
// for it; a length of 3 searches for "lau".
void BM_TypingASixLetterQuery(benchmark::State& state) {
    TranscriptSearchFoldCache cache;
    const QList<TranscriptSearchSegment> segments =
        TranscriptSearchSegments::make(QString(), threeHourTranscript(), &cache);
    const QString query = QStringLiteral("launch");
    const int letters = int(state.range(0));
    for (auto _ : state) {
        const TranscriptSearchResult result = TranscriptSearchIndex::result(segments, query.left(letters));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_TypingASixLetterQuery)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

// Times the append, the rebuilding of the segments and the refresh together. The list is not cut
// back, so each iteration handles one turn more than the last.
void BM_RefreshAfterOneNewTurn(benchmark::State& state) {
    TranscriptSearchFoldCache cache;
    QList<SpeakerTurn> turns = threeHourTranscript();
    TranscriptSearchState search;
    search.text = QStringLiteral("budget");
    search.result =
        TranscriptSearchIndex::result(TranscriptSearchSegments::make(QString(), turns, &cache), search.text);
    // Needs at least one match, since index 0 of an empty list is out of range; "budget" is among
    // the generated words.
    search.selectedMatchID = search.result.matches[search.result.matches.size() / 2].id();
    int added = 0;
    for (auto _ : state) {
        turns.append(
            {QStringLiteral("Speaker 1"), QStringLiteral("a new budget remark %1").arg(added++), 0, 1});
        search.refresh(TranscriptSearchSegments::make(QString(), turns, &cache));
        benchmark::DoNotOptimize(search);
    }
}
BENCHMARK(BM_RefreshAfterOneNewTurn)->Unit(benchmark::kMillisecond);

} // namespace
