// The local audio measure and the repair upload.
//
// BM_MeasureSparseRecording: the PCM byte count of a sparse WAV of 20 MB to 2 GB, read from its
// header alone, so flat in the file's size.
//
// BM_RepairUpload: a whole repair upload (hash, claim, 8 MiB chunks, completion) of a recording of
// 60 minutes (172,800,044 bytes) and of 20 MB against `corvel-standin` as a child process on
// loopback. The phases are told apart by when the client's replies finish: `hash_s` (start to the
// claim's answer: the file's SHA-256 on the worker and the claim), `chunks_MBps` (the file's size over
// the time from the claim's answer to the last chunk's), `completion_s` (the last chunk's answer to
// the completion's: the stand-in hashes everything it received there, with Qt's SHA-256),
// `hash_MBps` (the file's facts alone, outside the timed loop), `sha256sum_s` (the system tool on
// the same file in the same run), `vs_sha256sum` (the repair without the stand-in's completion over
// sha256sum), `heap_growth_MiB` (the highest heap use above the level before the repair, every
// thread) and `longest_stall_ms` (the largest gap between two turns of a 1 ms timer on the main
// thread). The manual time of an iteration is the whole repair.
//
// Needs the corvel-standin program of the same build (found beside this program's build folder,
// or through CORVEL_STANDIN_PROGRAM).
#include "HeapPeak.h"
#include "api/APIConfiguration.h"
#include "api/APIDeviceInfo.h"
#include "api/LiveCorvelAPIClient.h"
#include "finalization/LocalAudioRelease.h"
#include "finalization/RecordingFileFacts.h"
#include "finalization/RecordingRepairUploader.h"
#include "foundation/SerialWorker.h"
#include "recording/ActiveRecordingMarker.h"
#include "support/Coro.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace {

using namespace corvel;

constexpr qint64 kSixtyMinutes = 172800044;
constexpr qint64 kTwentyMB = 20000044;
constexpr qint64 kChunkBytes = 8 * 1024 * 1024;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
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

// The largest gap between two turns of a 1 ms timer on the main thread.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { mark(); });
        clock_.start();
        timer_.start();
    }
    double stop() {
        mark();
        timer_.stop();
        return static_cast<double>(longest_) / 1e6;
    }

private:
    void mark() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void BM_RepairUpload(benchmark::State& state) {
    StandIn& service = StandIn::shared();
    if (!service.ready()) {
        state.SkipWithError("corvel-standin did not start");
        return;
    }
    const qint64 size = state.range(0);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("5A0C3F2E-7B1D-4E8A-9C6F-1D2E3F405162.wav"));
    writeRecording(path, size);
    const QString token = service.token();
    auto worker = std::make_shared<SerialWorker>(QStringLiteral("bench-repair"));
    const RecordingRepairUploader uploader(
        service.client(), [token](QString) -> QCoro::Task<QString> { co_return token; }, worker);
    ActiveRecordingMarker marker;
    marker.ownerID = QStringLiteral("user-demo");
    marker.meetingID = QUuid::createUuid();
    marker.audioPath = path;
    marker.startedAt = QDateTime::currentDateTimeUtc();
    marker.repairUploadIntent = RecordingUploadIntent::repair;

    // Warm the page cache as a recording just written is.
    const double sha256sum = secondsOf([&path] {
        QProcess tool;
        tool.start(QStringLiteral("sha256sum"), {path});
        tool.waitForFinished(600000);
    });
    const double hash = secondsOf([&path] {
        const RecordingFileFacts facts = RecordingFileFacts::read(path, {});
        benchmark::DoNotOptimize(facts.size);
    });

    // When the claim's, the last chunk's and the completion's answers arrived, from the repair's start.
    QElapsedTimer clock;
    qint64 claimed = 0;
    qint64 lastChunk = 0;
    qint64 completed = 0;
    const QMetaObject::Connection watching = QObject::connect(
        &service.network(), &QNetworkAccessManager::finished, &service.network(), [&](QNetworkReply* reply) {
            const QString path = reply->url().path();
            const QByteArray method =
                reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
            if (path.startsWith(QLatin1String("/uploads/"))) {
                lastChunk = clock.nsecsElapsed();
            } else if (path.endsWith(QLatin1String("/complete"))) {
                completed = clock.nsecsElapsed();
            } else if (path.endsWith(QLatin1String("/v1/recordings")) && method == "POST") {
                claimed = clock.nsecsElapsed();
            }
        });

    double total = 0;
    double hashing = 0;
    double chunks = 0;
    double completion = 0;
    double longestStall = 0;
    std::size_t heapGrowth = 0;
    for (auto _ : state) {
        bench::HeapPeak::start();
        StallProbe probe;
        clock.start();
        test::runSync(uploader.repair(marker), 600000);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        longestStall = std::max(longestStall, probe.stop());
        heapGrowth = std::max(heapGrowth, bench::HeapPeak::stop());
        state.SetIterationTime(seconds);
        total += seconds;
        hashing += static_cast<double>(claimed) / 1e9;
        chunks += static_cast<double>(lastChunk - claimed) / 1e9;
        completion += static_cast<double>(completed - lastChunk) / 1e9;
    }
    QObject::disconnect(watching);
    const double runs = static_cast<double>(state.iterations());
    const double megabytes = static_cast<double>(size) / 1e6;
    state.counters["hash_s"] = hashing / runs;
    state.counters["hash_MBps"] = megabytes / hash;
    state.counters["chunks_MBps"] = megabytes / std::max(1e-9, chunks / runs);
    state.counters["completion_s"] = completion / runs;
    state.counters["sha256sum_s"] = sha256sum;
    state.counters["vs_sha256sum"] = (total - completion) / runs / sha256sum;
    state.counters["heap_growth_MiB"] = static_cast<double>(heapGrowth) / (1024.0 * 1024.0);
    state.counters["longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_RepairUpload)
    ->Arg(kSixtyMinutes)
    ->Arg(kTwentyMB)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
