// Decoding large answers: a 5 MB workspace pull and a 2 MB note, with the peak heap the decode adds
// (measured once, outside the timed loop).
//
// Anchor: QJsonDocument::fromJson alone on the same bytes. Each run reports `time_vs_parse`, the
// decode's CPU time (the client's decode of a body, `APIPipeline::decode`, the records released
// included) over the parse's alone, measured in the same iteration.
#include "HeapPeak.h"
#include "api/APINote.h"
#include "api/APIPipeline.h"
#include "api/APIWorkspacePull.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonDocument>

#include <ctime>

namespace {

// Whole records are appended until the text reaches `bytes`, so the result overshoots by at most
// one record plus the closing "]}" and stays valid JSON, never cut mid-record.
QByteArray syncPull(qsizetype bytes) {
    QByteArray json = R"({"sync_token":"sync-1","changes":[)";
    int index = 0;
    while (json.size() < bytes) {
        if (index > 0) {
            json += ',';
        }
        json +=
            R"({"entity":"note","id":"note-)" + QByteArray::number(index++) +
            R"(","deleted":false,"updated_at":"2024-05-01T10:00:00.123Z","fields":{"title":"Weekly planning )" +
            QByteArray::number(index) +
            R"(","duration_seconds":1800,"has_summary":true,"summary_status":"ready",)" +
            R"("group_id":"g-1","archived":false,"started_at":"2024-05-01T09:30:00Z"}})";
    }
    json += "]}";
    return json;
}

QByteArray note(qsizetype bytes) {
    QByteArray json =
        R"({"id":"n","title":"All hands","started_at":"2024-05-01T10:00:00Z","duration_seconds":3600,)"
        R"("updated_at":"2024-05-01T11:00:00Z","summary":{"markdown":"## Summary","generated_at":"2024-05-01T11:00:00Z"},)"
        R"("transcript":{"status":"final","speaker_turns":[)";
    int index = 0;
    while (json.size() < bytes) {
        if (index > 0) {
            json += ',';
        }
        // Speakers cycle through seven names, and turns start 4.5 s apart and last 4 s: index 2 is
        // "Speaker 2", from 9 to 13. The times go through the double overload of number(), which
        // keeps six significant digits.
        json += R"({"speaker":"Speaker )" + QByteArray::number(index % 7) +
                R"(","text":"We talked about item )" + QByteArray::number(index) +
                R"( and agreed to follow up next week with the numbers.","start_time":)" +
                QByteArray::number(index * 4.5) + R"(,"end_time":)" + QByteArray::number(index * 4.5 + 4) +
                "}";
        ++index;
    }
    // Closes the turns array, the transcript and the note, in that order.
    json += "]}}";
    return json;
}

// CPU time of the calling thread only: sleeping, waiting for a core and work done on other threads
// do not count. Only the difference of two readings is meaningful.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class T>
void decode(benchmark::State& state, const QByteArray& body, const QString& path) {
    constexpr double kMB = 1024.0 * 1024.0;
    // The heap is tracked around one separate decode, so the tracking is off again before the
    // timed loop starts.
    corvel::bench::HeapPeak::start();
    {
        T value = corvel::APIPipeline::decode<T>(body, path);
        benchmark::DoNotOptimize(value);
    }
    const double peakAddedMB = static_cast<double>(corvel::bench::HeapPeak::stop()) / kMB;
    double decodeSeconds = 0;
    double parseSeconds = 0;
    for (auto _ : state) {
        // The inner block destroys `value` before the clock is read again, which puts the release
        // inside the measured span.
        const double start = threadSeconds();
        {
            T value = corvel::APIPipeline::decode<T>(body, path);
            benchmark::DoNotOptimize(value);
        }
        decodeSeconds += threadSeconds() - start;
        // The parse is kept out of the benchmark's own time and throughput; it is timed by hand
        // instead.
        state.PauseTiming();
        const double parseStart = threadSeconds();
        {
            const QJsonDocument document = QJsonDocument::fromJson(body);
            benchmark::DoNotOptimize(document);
        }
        parseSeconds += threadSeconds() - parseStart;
        state.ResumeTiming();
    }
    state.counters["body_MB"] = static_cast<double>(body.size()) / kMB;
    state.counters["peak_added_MB"] = peakAddedMB;
    // A ratio of sums, not a mean of ratios: decodes of 30 and 50 ms over parses of 20 and 20 ms
    // give 2.
    state.counters["time_vs_parse"] = decodeSeconds / parseSeconds;
    state.SetBytesProcessed(state.iterations() * body.size());
}

void decodeSyncPull(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles on an
    // iteration count; the body is built once, outside the loop.
    static const QByteArray body = syncPull(5 * 1024 * 1024);
    decode<corvel::APIWorkspacePull>(state, body, QStringLiteral("sync"));
}

void decodeNote(benchmark::State& state) {
    static const QByteArray body = note(2 * 1024 * 1024);
    decode<corvel::APINote>(state, body, QStringLiteral("notes/n"));
}

} // namespace

BENCHMARK(decodeSyncPull)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeNote)->Unit(benchmark::kMillisecond);
