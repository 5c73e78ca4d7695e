// Streaming a note's audio from the service over loopback, as the player does it: the time from
// asking for the stream to the first decoded samples, and the bytes the service sent to play the
// whole note, from a service that answers ranges (206) and from one that ignores them (200).
#include "notes/ToneAudio.h"

#include "api/APIConfiguration.h"
#include "api/LiveCorvelAPIClient.h"
#include "foundation/SystemClock.h"
#include "notes/CorvelAudioResourceLoader.h"
#include "notes/NoteAudioDecoder.h"
#include "notes/StreamedAudioByteSource.h"
#include "standin/StandInService.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using namespace corvel;

constexpr double kNoteSeconds = 600;
const QString kNote = QStringLiteral("streamed-note");

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Ten minutes of tone as AAC in MP4, the way the service keeps note audio; made once per program.
const QByteArray& noteAudio() {
    static const QByteArray audio = [] {
        QTemporaryDir scratch;
        return test::ToneAudio::compressed("mp4", "aac", kNoteSeconds,
                                           scratch.filePath(QStringLiteral("note.m4a")));
    }();
    return audio;
}

// The bytes the service's answers to audio requests carried, from its request log: a ranged GET
// got its range (clamped to the file), any other the whole file.
qint64 bytesServed(const standin::StandInService& service, bool ignoringRange) {
    const qint64 size = noteAudio().size();
    qint64 total = 0;
    for (const standin::StandInRequest& request : service.requests()) {
        if (!request.path.endsWith(QStringLiteral("/audio/") + kNote)) {
            continue;
        }
        const std::optional<QByteArray> range = request.header("Range");
        if (ignoringRange || !range) {
            total += size;
            continue;
        }
        const QList<QByteArray> bounds = range->mid(6).split('-');
        const qint64 first = bounds.value(0).toLongLong();
        const qint64 last = std::min(bounds.value(1).toLongLong(), size - 1);
        total += last - first + 1;
    }
    return total;
}

struct Playback {
    double secondsToFirstAudio = 0;
    qint64 framesDecoded = 0;
};

// Decodes the streamed note on a worker, as the playback worker does, while this thread answers the
// loader's requests. `whole` decodes to the end, else it stops at the first samples.
Playback play(CorvelAudioResourceLoader& loader, bool whole) {
    const auto started = std::chrono::steady_clock::now();
    auto source = std::make_unique<StreamedAudioByteSource>(loader, kNote);
    std::atomic<bool> done = false;
    std::atomic<double> firstAudio = -1;
    std::atomic<qint64> frames = 0;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            const std::unique_ptr<NoteAudioDecoder> decoder = NoteAudioDecoder::open(std::move(source));
            std::vector<int16_t> samples;
            while (decoder->decode(samples)) {
                if (!samples.empty() && firstAudio < 0) {
                    firstAudio =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                    if (!whole) {
                        break;
                    }
                }
                frames += qint64(samples.size()) / decoder->channels();
                samples.clear();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return {firstAudio, frames};
}

// Arg 0: the service answers ranges; arg 1: it ignores them and sends the whole file each time.
void BM_StreamToFirstAudioAndToTheEnd(benchmark::State& state) {
    app();
    const bool ignoringRange = state.range(0) != 0;
    standin::StandInService service;
    if (!service.listen()) {
        state.SkipWithError("the stand-in could not listen");
        return;
    }
    service.data().audio.insert(kNote, noteAudio());
    service.data().audioTypes.insert(kNote, "audio/mp4");
    if (ignoringRange) {
        service.data().audioIgnoringRange.insert(kNote);
    }
    const QString token = service.data()
                              .issueSession(QStringLiteral("demo@corvel.test"))
                              .value(QStringLiteral("session"))
                              .toObject()
                              .value(QStringLiteral("access_token"))
                              .toString();
    QNetworkAccessManager network;
    const LiveCorvelAPIClient client(APIConfiguration(service.baseURL(), service.origin()), &network);
    const SystemClock clock;
    const auto provider = [token]() -> QCoro::Task<QString> { co_return QString(token); };
    CorvelAudioResourceLoader loader(client, clock, provider, provider);

    double firstAudio = 0;
    double fetchedPerPlayback = 0;
    int playbacks = 0;
    for (auto _ : state) {
        firstAudio += play(loader, false).secondsToFirstAudio;
        state.PauseTiming();
        service.clearRequests();
        const Playback whole = play(loader, true);
        if (std::abs(double(whole.framesDecoded) / test::ToneAudio::kRate - kNoteSeconds) > 1) {
            state.SkipWithError("the streamed note did not decode to its end");
            return;
        }
        fetchedPerPlayback += double(bytesServed(service, ignoringRange));
        ++playbacks;
        state.ResumeTiming();
    }
    state.counters["first_audio_ms"] = firstAudio / playbacks * 1000;
    state.counters["fetched_MiB_per_playback"] = fetchedPerPlayback / playbacks / (1024.0 * 1024.0);
    state.counters["file_MiB"] = double(noteAudio().size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_StreamToFirstAudioAndToTheEnd)
    ->ArgName("ignoring_range")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
