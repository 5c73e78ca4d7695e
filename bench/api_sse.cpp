// Throughput of the assistant stream reader: splitting an event-stream body into events and
// decoding each, fed in 1-byte and 64 KiB pieces.
//
// Anchor: a bare memchr line splitter handing each "data:" line to QJsonDocument::fromJson, over
// the same body. Each run of the reader reports `time_vs_anchor`, its CPU time over the anchor's
// (measured in the same iteration): at most 1 means the reader keeps up with splitting and
// parsing alone.
#include "api/APIAssistantEventDecoder.h"
#include "api/ServerSentEventParser.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonDocument>

#include <cstring>
#include <ctime>

namespace {

constexpr qsizetype kBodyBytes = 10 * 1024 * 1024;

const QByteArray& body() {
    static const QByteArray stream = [] {
        QByteArray text;
        text.reserve(kBodyBytes + 256);
        int index = 0;
        while (text.size() < kBodyBytes) {
            text += "event: delta\ndata: {\"text\":\" word " + QByteArray::number(index++) + "\"}\n\n";
        }
        return text;
    }();
    return stream;
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

qint64 readEvents(const QByteArray& stream, qsizetype chunk) {
    qint64 events = 0;
    corvel::ServerSentEventParser parser([&events](const corvel::ServerSentEvent& event) {
        if (corvel::APIAssistantEventDecoder::decode(event.name, event.data)) {
            ++events;
        }
    });
    for (qsizetype position = 0; position < stream.size(); position += chunk) {
        parser.feed(QByteArrayView(stream).sliced(position, std::min(chunk, stream.size() - position)));
    }
    parser.finish();
    return events;
}

// The anchor: lines found with memchr, each data line parsed as JSON, nothing else.
qint64 splitAndParse(const QByteArray& stream) {
    qint64 objects = 0;
    const char* position = stream.constData();
    const char* const end = position + stream.size();
    while (position < end) {
        const auto* lineEnd = static_cast<const char*>(std::memchr(position, '\n', end - position));
        if (lineEnd == nullptr) {
            lineEnd = end;
        }
        const qsizetype length = lineEnd - position;
        if (length > 5 && std::memcmp(position, "data:", 5) == 0) {
            const QJsonDocument document =
                QJsonDocument::fromJson(QByteArray::fromRawData(position + 5, length - 5));
            objects += document.isObject() ? 1 : 0;
        }
        position = lineEnd + 1;
    }
    return objects;
}

void parse(benchmark::State& state) {
    const QByteArray& stream = body();
    const qsizetype chunk = state.range(0);
    double readerSeconds = 0;
    double anchorSeconds = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        benchmark::DoNotOptimize(readEvents(stream, chunk));
        readerSeconds += threadSeconds() - start;

        state.PauseTiming();
        const double anchorStart = threadSeconds();
        benchmark::DoNotOptimize(splitAndParse(stream));
        anchorSeconds += threadSeconds() - anchorStart;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["time_vs_anchor"] = readerSeconds / anchorSeconds;
}

void anchorSplitAndParse(benchmark::State& state) {
    const QByteArray& stream = body();
    for (auto _ : state) {
        benchmark::DoNotOptimize(splitAndParse(stream));
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

} // namespace

BENCHMARK(parse)->Arg(1)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(anchorSplitAndParse)->Unit(benchmark::kMillisecond);
