// Costs of meeting detection's input monitor against a private PulseAudio with 50 recording
// streams (5 of a catalogued app, 45 of unknown apps): one pass (stream list, source list,
// classification, procfs lookups of the unknown pids), and the monitor thread's CPU share while it
// polls every 2 s with nothing changing.
#include "detection/CoreAudioMeetingInputMonitor.h"
#include "detection/DetectionSoundServer.h"
#include "detection/MeetingInputProcessReader.h"

#include "platform/pulse/PulseConnection.h"
#include "support/PrivatePulseServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kStreams = 50;
constexpr int kCatalogued = 5;

// The daemon and its 50 recording clients, shared by the benchmarks of this program.
class StreamFarm {
public:
    static StreamFarm& shared() {
        static StreamFarm farm;
        return farm;
    }

    bool ready() const { return ready_; }

private:
    StreamFarm() {
        if (!corvel::test::DetectionSoundServer::start(server_)) {
            return;
        }
        for (int i = 0; i < kStreams; ++i) {
            const QString id =
                i < kCatalogued ? QStringLiteral("us.zoom.Zoom") : QStringLiteral("org.example.App%1").arg(i);
            auto client = std::make_unique<QProcess>();
            client->setStandardOutputFile(QProcess::nullDevice());
            client->start(QStringLiteral("pacat"),
                          {QStringLiteral("--record"), QStringLiteral("-d"),
                           QString::fromLatin1(corvel::test::DetectionSoundServer::kMicrophone),
                           QStringLiteral("--rate=24000"), QStringLiteral("--channels=1"),
                           QStringLiteral("--property=application.id=") + id});
            client->waitForStarted(20000);
            clients_.push_back(std::move(client));
        }
        int error = 0;
        const auto connection = corvel::PulseConnection::connect(QStringLiteral("detection bench"), &error);
        for (int attempt = 0; connection && attempt < 300; ++attempt) {
            const auto outputs = connection->sourceOutputs();
            if (outputs && outputs->size() == kStreams) {
                ready_ = true;
                break;
            }
            QThread::msleep(100);
        }
    }
    ~StreamFarm() {
        for (auto& client : clients_) {
            client->terminate();
            client->waitForFinished(20000);
        }
    }

    corvel::test::PrivatePulseServer server_;
    std::vector<std::unique_ptr<QProcess>> clients_;
    bool ready_ = false;
};

void BM_MonitorPassFiftyStreams(benchmark::State& state) {
    if (!StreamFarm::shared().ready()) {
        state.SkipWithError("the private sound server or its clients did not start");
        return;
    }
    int error = 0;
    const auto connection = corvel::PulseConnection::connect(QStringLiteral("detection bench"), &error);
    std::size_t observed = 0;
    for (auto _ : state) {
        auto processes = corvel::MeetingInputProcessReader::read(*connection);
        // On the result, not on the count: Debian's DoNotOptimize may clobber a scalar it is given.
        benchmark::DoNotOptimize(processes);
        observed = processes ? processes->size() : 0;
    }
    state.counters["catalogued_pids"] = static_cast<double>(observed);
}
BENCHMARK(BM_MonitorPassFiftyStreams)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// CPU seconds of this process's threads whose name starts with `prefix`.
double threadCpuSeconds(const QStringList& prefixes) {
    const long ticks = sysconf(_SC_CLK_TCK);
    double seconds = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (std::none_of(prefixes.cbegin(), prefixes.cend(),
                         [&](const QString& p) { return name.startsWith(p); })) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(stat.readAll());
        // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
        const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() > 12) {
            seconds += (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(ticks);
        }
    }
    return seconds;
}

// The monitor at its production polling, nothing changing, for 30 s: CPU of its own thread plus
// the sound-server connection's thread, as a percentage of one core.
void BM_MonitorIdleCpuAtTwoSecondPoll(benchmark::State& state) {
    if (!StreamFarm::shared().ready()) {
        state.SkipWithError("the private sound server or its clients did not start");
        return;
    }
    // The monitor's thread runs a Qt event loop, which needs the application object.
    static int argc = 1;
    static char name[] = "bench_detection_monitor";
    static char* argv[] = {name, nullptr};
    static const QCoreApplication application(argc, argv);
    // The thread name is cut to 15 bytes by the kernel; libpulse names its loop thread so.
    const QStringList threads{QStringLiteral("com.corvel.app."), QStringLiteral("threaded-ml")};
    double percent = 0;
    int passes = 0;
    for (auto _ : state) {
        corvel::CoreAudioMeetingInputMonitor monitor;
        monitor.start();
        while (monitor.completedPassCount() < 2) {
            QThread::msleep(50);
        }
        const double before = threadCpuSeconds(threads);
        const int passesBefore = monitor.completedPassCount();
        const auto start = std::chrono::steady_clock::now();
        QThread::sleep(30);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        percent = 100.0 * (threadCpuSeconds(threads) - before) / wall;
        passes = monitor.completedPassCount() - passesBefore;
    }
    state.counters["cpu_percent_of_core"] = percent;
    state.counters["passes"] = passes;
}
BENCHMARK(BM_MonitorIdleCpuAtTwoSecondPoll)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
