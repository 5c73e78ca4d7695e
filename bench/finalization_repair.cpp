// The local audio measure and the repair upload.
//
// BM_MeasureSparseRecording: the PCM byte count of a sparse WAV of 20 MB to 2 GB, read from its
// header alone, so flat in the file's size.
//
// BM_RepairUpload: a whole repair upload (hash, claim, 8 MiB chunks, completion) of a recording of
// 60 minutes (172,800,044 bytes) and of 20 MB against `UploadSink`, a bare loopback server that
// takes the upload protocol with blocking socket reads (see UploadSink.h for why the stand-in cannot
// measure the client's chunks). The phases come from when the sink answered: `hash_s` (start to the
// claim's answer: the file's SHA-256 on the worker and the claim), `chunks_MBps` (the file's size
// over the time from the claim's answer to the last chunk's), `completion_s` (the last chunk's
// answer to the completion's), `hash_MBps` (the file's facts alone, outside the timed loop),
// `sha256sum_s` (the system tool on the same file in the same run), `vs_sha256sum` (the whole
// repair over sha256sum), `heap_growth_MiB` (the highest heap use above the level before the
// repair, every thread), `longest_stall_ms` (the largest gap between two turns of a 1 ms timer on
// the main thread), `longest_event_ms` (the longest single event the main thread delivered during
// the repair, named on the error stream: a stall well above it is the machine not running the
// thread, not work of ours), `longest_event_cpu_ms` (the main thread's processor time in that event:
// well below it, the thread was not run for most of the event) and `idle_stall_ms` (the same probe with
// nothing running, for up to 2 s right after: the machine's own floor). The sink checks that it took every
// byte once, in order. The manual time of an iteration is the whole repair.
//
// BM_RepairUploadStandIn: the same repair against `corvel-standin` as a child process on loopback,
// end to end: `hash_s` as above, `after_claim_s` (the claim's answer to the completion's: the
// chunks as fast as the stand-in takes them into the temporary file it keeps, and the completion
// that checks its running SHA-256) and `after_claim_MBps` (the file's size over that time: the chunk
// rate, with the completion's round trip in it). Needs the corvel-standin program of the same build
// (found beside this program's build folder, or through CORVEL_STANDIN_PROGRAM).
//
// Both wait for the repair in an event loop of their own, as the app's main thread does, rather
// than by polling: the main thread sleeps between events and what is deleted later is deleted.
#include "HeapPeak.h"
#include "StallProbe.h"
#include "UploadSink.h"
#include "api/APIConfiguration.h"
#include "api/APIDeviceInfo.h"
#include "api/LiveCorvelAPIClient.h"
#include "finalization/LocalAudioRelease.h"
#include "finalization/RecordingFileFacts.h"
#include "finalization/RecordingRepairUploader.h"
#include "foundation/SerialWorker.h"
#include "recording/ActiveRecordingMarker.h"
#include "support/Coro.h"
#include "support/TaskOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include <time.h>
#include <unistd.h>

namespace {

using namespace corvel;
using bench::UploadSink;

constexpr qint64 kSixtyMinutes = 172800044;
constexpr qint64 kTwentyMB = 20000044;
constexpr qint64 kChunkBytes = 8 * 1024 * 1024;

// The application, timing each event it delivers on the main thread. A stall the probe sees is
// either work of ours, one long event, or the main thread not being run at all; the longest event
// tells which, and what it was.
struct LongestEvent {
    qint64 nanoseconds = 0;
    // The main thread's processor time in it: far below `nanoseconds` when the thread was not run.
    qint64 cpuNanoseconds = 0;
    // When it ended, from the repair's start, and how long that repair took.
    qint64 endedAt = 0;
    qint64 repairNanoseconds = 0;
    QEvent::Type type = QEvent::None;
    const char* receiver = "";
};

class TimedApplication : public QCoreApplication {
public:
    using Longest = LongestEvent;

    using QCoreApplication::QCoreApplication;

    static void restart() {
        longest_ = {};
        since_.start();
    }
    static Longest longest() { return longest_; }

    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread()) {
            return QCoreApplication::notify(receiver, event);
        }
        // Read before delivery: the event may delete its receiver.
        const QEvent::Type type = event->type();
        const char* const name = receiver->metaObject()->className();
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = threadCpuNanoseconds();
        const bool handled = QCoreApplication::notify(receiver, event);
        if (const qint64 took = timer.nsecsElapsed(); took > longest_.nanoseconds) {
            longest_ = {took, threadCpuNanoseconds() - cpuBefore, since_.nsecsElapsed(), 0, type, name};
        }
        return handled;
    }

private:
    static qint64 threadCpuNanoseconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    static inline Longest longest_;
    static inline QElapsedTimer since_;
};

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static TimedApplication instance(argc, argv);
    return instance;
}

// A mono 16-bit 24 kHz WAV header for `dataBytes` of samples.
QByteArray wavHeader(qint64 dataBytes) {
    QByteArray header;
    const auto le32 = [&header](quint32 value) {
        for (int i = 0; i < 4; ++i) {
            header.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    const auto le16 = [&header](quint16 value) {
        header.append(static_cast<char>(value & 0xFF));
        header.append(static_cast<char>(value >> 8));
    };
    header.append("RIFF");
    le32(static_cast<quint32>(36 + dataBytes));
    header.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(1);
    le32(24000);
    le32(48000);
    le16(2);
    le16(16);
    header.append("data");
    le32(static_cast<quint32>(dataBytes));
    return header;
}

// A recording of `size` bytes with real (non-zero, non-sparse) samples.
void writeRecording(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write the recording");
    }
    file.write(wavHeader(size - 44));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i * 7919) >> 3);
    }
    qint64 left = size - 44;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, block.size());
        file.write(block.constData(), n);
        left -= n;
    }
}

// A sparse WAV: its header, then a hole to `size`.
void writeSparseRecording(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write the recording");
    }
    file.write(wavHeader(0));
    file.resize(size);
}

void BM_MeasureSparseRecording(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sparse.wav"));
    writeSparseRecording(path, state.range(0));
    for (auto _ : state) {
        std::optional<qint64> count = LocalAudioRelease::comparablePCMByteCount(path);
        benchmark::DoNotOptimize(count);
    }
    if (LocalAudioRelease::comparablePCMByteCount(path) != state.range(0) - 44) {
        state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_MeasureSparseRecording)
    ->Arg(qint64(20) << 20)
    ->Arg(qint64(200) << 20)
    ->Arg(qint64(2) << 30)
    ->Unit(benchmark::kMicrosecond);

// The stand-in program, running until this program ends, and a signed-in client of it.
class StandIn {
public:
    static StandIn& shared() {
        static StandIn instance;
        return instance;
    }

    std::shared_ptr<const CorvelAPIClient> client() const { return client_; }
    QNetworkAccessManager& network() { return network_; }
    const QString& token() const { return token_; }
    bool ready() const { return !token_.isEmpty(); }

private:
    StandIn() {
        app();
        QString program = qEnvironmentVariable("CORVEL_STANDIN_PROGRAM");
        if (program.isEmpty()) {
            program = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/corvel-standin");
        }
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(program, {QStringLiteral("--port"), QStringLiteral("0"),
                                 QStringLiteral("--upload-chunk"), QString::number(kChunkBytes)});
        QByteArray said;
        while (process_.waitForReadyRead(20000)) {
            said += process_.readAllStandardOutput();
            if (said.contains('\n')) {
                break;
            }
        }
        const QRegularExpressionMatch found =
            QRegularExpression(QStringLiteral("serving (http://127.0.0.1:\\d+/v1)"))
                .match(QString::fromUtf8(said));
        if (!found.hasMatch()) {
            return;
        }
        const QUrl base(found.captured(1));
        client_ = std::make_shared<LiveCorvelAPIClient>(
            APIConfiguration(base, base.adjusted(QUrl::RemovePath)), &network_, 600000);
        APIDeviceInfo device;
        device.id = QStringLiteral("bench-device");
        device.name = QStringLiteral("bench");
        device.platform = QStringLiteral("linux");
        token_ = test::runSync(client_->logIn(QStringLiteral("demo@corvel.test"),
                                              QStringLiteral("corvel-demo"), device))
                     .session.accessToken;
    }
    ~StandIn() {
        process_.kill();
        process_.waitForFinished(10000);
    }

    QProcess process_;
    QNetworkAccessManager network_;
    std::shared_ptr<LiveCorvelAPIClient> client_;
    QString token_;
};

// The upload sink, running until this program ends, and a client of it.
class Sink {
public:
    static Sink& shared() {
        static Sink instance;
        return instance;
    }

    UploadSink& sink() { return sink_; }
    std::shared_ptr<const CorvelAPIClient> client() const { return client_; }

private:
    Sink() {
        app();
        sink_.setChunkSize(kChunkBytes);
        const QUrl origin(QString::fromStdString(sink_.origin()));
        client_ = std::make_shared<LiveCorvelAPIClient>(
            APIConfiguration(QUrl(origin.toString() + QStringLiteral("/v1")), origin), &network_, 600000);
    }

    UploadSink sink_;
    QNetworkAccessManager network_;
    std::shared_ptr<LiveCorvelAPIClient> client_;
};

// The longest stall of the same probe with nothing else to do, for `seconds`: on a loaded machine the
// scheduler alone leaves the main thread gaps of tens, even hundreds, of milliseconds, and a repair's
// stall means something only next to this.
double idleStallMs(double seconds) {
    bench::IdleBaseline baseline;
    baseline.measure(static_cast<qint64>(seconds * 1000));
    return baseline.longestMs();
}

// `longest_event_ms`, and on the error stream what that event was.
void reportLongestEvent(benchmark::State& state, const char* name, const LongestEvent& longest) {
    const auto ms = [](qint64 nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; };
    state.counters["longest_event_ms"] = ms(longest.nanoseconds);
    state.counters["longest_event_cpu_ms"] = ms(longest.cpuNanoseconds);
    std::fprintf(stderr,
                 "%s/%lld: longest main-thread event %.2f ms (%.2f ms of processor), type %d, to a %s, ended "
                 "%.1f ms into a repair of %.1f ms\n",
                 name, static_cast<long long>(state.range(0)), ms(longest.nanoseconds),
                 ms(longest.cpuNanoseconds), static_cast<int>(longest.type), longest.receiver,
                 ms(longest.endedAt), ms(longest.repairNanoseconds));
}

double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

QCoro::Task<void> settleThenQuit(QCoro::Task<QString> task,
                                 std::shared_ptr<test::TaskOutcome<QString>> outcome, QEventLoop* loop) {
    try {
        outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    loop->quit();
}

// Runs `task` to its end in an event loop, the way the app's main thread runs it.
QString runInEventLoop(QCoro::Task<QString> task) {
    QEventLoop loop;
    auto outcome = std::make_shared<test::TaskOutcome<QString>>();
    settleThenQuit(std::move(task), outcome, &loop);
    if (!outcome->done()) {
        loop.exec();
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    return *outcome->value;
}

// A recording of the benchmark's size in a folder of its own, the system tool's time on it and the
// repair's own hash time, both from a warm page cache as for a recording just written.
struct Recording {
    QTemporaryDir folder;
    QString path;
    ActiveRecordingMarker marker;
    double sha256sum = 0;
    double hash = 0;

    explicit Recording(qint64 size) {
        path = folder.filePath(QStringLiteral("5A0C3F2E-7B1D-4E8A-9C6F-1D2E3F405162.wav"));
        writeRecording(path, size);
        marker.ownerID = QStringLiteral("user-demo");
        marker.meetingID = QUuid::createUuid();
        marker.audioPath = path;
        marker.startedAt = QDateTime::currentDateTimeUtc();
        marker.repairUploadIntent = RecordingUploadIntent::repair;
        sha256sum = secondsOf([this] {
            QProcess tool;
            tool.start(QStringLiteral("sha256sum"), {path});
            tool.waitForFinished(600000);
        });
        hash = secondsOf([this] {
            const RecordingFileFacts facts = RecordingFileFacts::read(path, {});
            benchmark::DoNotOptimize(facts.size);
        });
    }

    UploadSink::Checksum checksum() const {
        UploadSink::Checksum sum;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            while (!file.atEnd()) {
                const QByteArray block = file.read(1 << 20);
                sum.add(block.constData(), static_cast<std::size_t>(block.size()));
            }
        }
        return sum;
    }
};

// One repair, timed, with the main thread's longest stall and the heap's growth.
struct TimedRepair {
    QString jobID;
    double seconds = 0;
    double longestStallMs = 0;
    LongestEvent longestEvent;
    std::size_t heapGrowth = 0;
};

TimedRepair repairOnce(const RecordingRepairUploader& uploader, const ActiveRecordingMarker& marker,
                       QElapsedTimer& clock) {
    TimedRepair run;
    bench::HeapPeak::start();
    bench::StallProbe probe;
    probe.start();
    TimedApplication::restart();
    clock.start();
    run.jobID = runInEventLoop(uploader.repair(marker));
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    run.longestStallMs = probe.longestMs();
    run.longestEvent = TimedApplication::longest();
    run.longestEvent.repairNanoseconds = static_cast<qint64>(run.seconds * 1e9);
    run.heapGrowth = bench::HeapPeak::stop();
    return run;
}

RecordingRepairUploader uploaderFor(std::shared_ptr<const CorvelAPIClient> client, const QString& token) {
    auto worker = std::make_shared<SerialWorker>(QStringLiteral("bench-repair"));
    return RecordingRepairUploader(
        std::move(client), [token](QString) -> QCoro::Task<QString> { co_return token; }, std::move(worker));
}

double secondsBetween(UploadSink::Clock::time_point from, UploadSink::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_RepairUpload(benchmark::State& state) {
    Sink& service = Sink::shared();
    if (!service.sink().ready()) {
        state.SkipWithError("the upload sink did not start");
        return;
    }
    const qint64 size = state.range(0);
    const Recording recording(size);
    const UploadSink::Checksum expected = recording.checksum();
    const RecordingRepairUploader uploader = uploaderFor(service.client(), QStringLiteral("bench-token"));

    QElapsedTimer clock;
    double total = 0;
    double hashing = 0;
    double chunks = 0;
    double completion = 0;
    double longestStall = 0;
    LongestEvent longestEvent;
    std::size_t heapGrowth = 0;
    for (auto _ : state) {
        const UploadSink::Clock::time_point started = UploadSink::Clock::now();
        const TimedRepair run = repairOnce(uploader, recording.marker, clock);
        const QString recordingID = run.jobID.mid(QStringLiteral("job-").size());
        const std::optional<UploadSink::Upload> upload = service.sink().upload(recordingID.toStdString());
        if (!upload || !upload->completed || upload->received != size || !(upload->checksum == expected)) {
            state.SkipWithError("the sink did not take every byte once");
            return;
        }
        state.SetIterationTime(run.seconds);
        total += run.seconds;
        longestStall = std::max(longestStall, run.longestStallMs);
        if (run.longestEvent.nanoseconds > longestEvent.nanoseconds) {
            longestEvent = run.longestEvent;
        }
        heapGrowth = std::max(heapGrowth, run.heapGrowth);
        hashing += secondsBetween(started, upload->claimedAt);
        chunks += secondsBetween(upload->claimedAt, upload->lastChunkAt);
        completion += secondsBetween(upload->lastChunkAt, upload->completedAt);
    }
    const double runs = static_cast<double>(state.iterations());
    const double megabytes = static_cast<double>(size) / 1e6;
    state.counters["hash_s"] = hashing / runs;
    state.counters["hash_MBps"] = megabytes / recording.hash;
    state.counters["chunks_MBps"] = megabytes / std::max(1e-9, chunks / runs);
    state.counters["completion_s"] = completion / runs;
    state.counters["sha256sum_s"] = recording.sha256sum;
    state.counters["vs_sha256sum"] = total / runs / recording.sha256sum;
    state.counters["heap_growth_MiB"] = static_cast<double>(heapGrowth) / (1024.0 * 1024.0);
    state.counters["longest_stall_ms"] = longestStall;
    reportLongestEvent(state, "BM_RepairUpload", longestEvent);
    state.counters["idle_stall_ms"] = idleStallMs(std::min(2.0, total / runs));
}
BENCHMARK(BM_RepairUpload)
    ->Arg(kSixtyMinutes)
    ->Arg(kTwentyMB)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_RepairUploadStandIn(benchmark::State& state) {
    StandIn& service = StandIn::shared();
    if (!service.ready()) {
        state.SkipWithError("corvel-standin did not start");
        return;
    }
    const qint64 size = state.range(0);
    const Recording recording(size);
    const RecordingRepairUploader uploader = uploaderFor(service.client(), service.token());

    // When the claim's and the completion's answers arrived, from the repair's start.
    QElapsedTimer clock;
    qint64 claimed = 0;
    qint64 completed = 0;
    const QMetaObject::Connection watching = QObject::connect(
        &service.network(), &QNetworkAccessManager::finished, &service.network(), [&](QNetworkReply* reply) {
            const QString path = reply->url().path();
            if (path.endsWith(QLatin1String("/complete"))) {
                completed = clock.nsecsElapsed();
            } else if (path.endsWith(QLatin1String("/v1/recordings")) &&
                       reply->operation() == QNetworkAccessManager::CustomOperation) {
                claimed = clock.nsecsElapsed();
            }
        });

    double total = 0;
    double hashing = 0;
    double afterClaim = 0;
    double longestStall = 0;
    LongestEvent longestEvent;
    std::size_t heapGrowth = 0;
    for (auto _ : state) {
        const TimedRepair run = repairOnce(uploader, recording.marker, clock);
        state.SetIterationTime(run.seconds);
        total += run.seconds;
        longestStall = std::max(longestStall, run.longestStallMs);
        if (run.longestEvent.nanoseconds > longestEvent.nanoseconds) {
            longestEvent = run.longestEvent;
        }
        heapGrowth = std::max(heapGrowth, run.heapGrowth);
        hashing += static_cast<double>(claimed) / 1e9;
        afterClaim += static_cast<double>(completed - claimed) / 1e9;
    }
    QObject::disconnect(watching);
    const double runs = static_cast<double>(state.iterations());
    state.counters["hash_s"] = hashing / runs;
    state.counters["after_claim_s"] = afterClaim / runs;
    state.counters["after_claim_MBps"] = static_cast<double>(size) / 1e6 / std::max(1e-9, afterClaim / runs);
    state.counters["sha256sum_s"] = recording.sha256sum;
    state.counters["vs_sha256sum"] = total / runs / recording.sha256sum;
    state.counters["heap_growth_MiB"] = static_cast<double>(heapGrowth) / (1024.0 * 1024.0);
    state.counters["longest_stall_ms"] = longestStall;
    reportLongestEvent(state, "BM_RepairUploadStandIn", longestEvent);
    state.counters["idle_stall_ms"] = idleStallMs(std::min(2.0, total / runs));
}
BENCHMARK(BM_RepairUploadStandIn)
    ->Arg(kSixtyMinutes)
    ->Arg(kTwentyMB)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
