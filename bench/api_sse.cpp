// Throughput of the assistant stream reader: splitting an event-stream body into events and
// decoding each, fed in 1-byte and 64 KiB pieces.
#include "api/APIAssistantEventDecoder.h"
#include "api/ServerSentEventParser.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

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

void parse(benchmark::State& state) {
    const QByteArray& stream = body();
    const qsizetype chunk = state.range(0);
    for (auto _ : state) {
        qint64 events = 0;
        corvel::ServerSentEventParser parser([&events](corvel::ServerSentEvent&& event) {
            if (corvel::APIAssistantEventDecoder::decode(event.name, event.data)) {
                ++events;
            }
        });
        for (qsizetype position = 0; position < stream.size(); position += chunk) {
            parser.feed(QByteArrayView(stream).sliced(position, std::min(chunk, stream.size() - position)));
        }
        parser.finish();
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

} // namespace

BENCHMARK(parse)->Arg(1)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);
