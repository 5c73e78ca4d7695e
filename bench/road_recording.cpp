// The road's steady state: one recording through the app's objects wired as the road tests wire them
// (the app as it starts, through RoadApp: recorders on the sound server, live transcription over the realtime
// socket, the levels, the timer, the pending meeting, the marker), against the stand-in service in a process
// of its own (so neither its work nor the audio it keeps counts here), a private PulseAudio with a sine
// microphone and a tone playing into its sink, and the session bus with its keyring. While it
// records, the stand-in answers a phrase of live transcript per second of audio.
//
// Needs the test services' session bus and keyring: run it under scripts/services.sh, e.g.
//   source scripts/services.sh && corvel_services_start &&
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_road_recording 2>/dev/null
//
// What is measured, over a real (wall-clock) recording of CORVEL_ROAD_BENCH_SECONDS seconds (default
// 90) that starts after a warm-up of 15 s of recording:
//   main_cpu_pct    CPU time of the main thread (getrusage RUSAGE_THREAD) per recorded second, as a
//                   percentage of one core. Target: under 2 %.
//   process_cpu_pct the same for the whole process (every thread: capture, mix, write, socket).
//                   Target: at most 1 %.
//   main_wakeups_per_s  times a second the main thread went to sleep and was woken again (its
//                   voluntary context switches): what a recording costs the main thread even when each
//                   wake-up does little.
//   main_events_per_s   events the main thread handled a second (queued calls, timers, socket
//                   notifiers); with CORVEL_ROAD_BENCH_EVENTS=1 their breakdown by kind and receiver goes
//                   to the standard error. Each thread's share of a core and its wake-ups a second, by
//                   thread name (the sound server's client loop, the mix, the write, ...), go there
//                   always.
//   start_added_MB  resident size 5 s into the warm-up (the recording started) minus just before the
//                   recording started; with CORVEL_ROAD_BENCH_EVENTS=1 the mappings that grew most go
//                   to the standard error too.
//   rss_growth_MB   resident size at the end of the window minus at its start.
//   rss_MB_per_min  slope of the resident size, sampled every 5 s, least squares, in MB a minute.
//   rss_30min_MB    that slope times 30 minutes: extrapolated, unless the window itself lasted
//                   30 minutes, when it is the measured growth. Target: under 30 MB.
//   hwm_growth_MB   growth of the resident high-water mark over the window.
// The label of the result says which figures were measured and which extrapolated. For the full
// 30 minutes: CORVEL_ROAD_BENCH_SECONDS=1800.
//
// BM_RoadRecordingFastFed: the same objects, but the recorder's capture side is a tone made on the
// spot CORVEL_ROAD_FEED_SPEED times faster than real time (default 2.5, below the live send pace of
// 3), so a 30-minute recording passes through the recorder's sink path (WAV writer, live
// transcription queue and send loop, levels) in 12 minutes (CORVEL_ROAD_FEED_SECONDS feeds less, and
// the label then says the recording was SHORT):
//   rss_peak_growth_MB        highest resident size while fed (sampled every 250 ms) minus at the
//                             start of the recording. Target: under 30 MB.
//   rss_after_stop_growth_MB  resident size once the recording stopped, minus at its start.
//   main_cpu_s                CPU time of the main thread while fed.
#include "BenchApplication.h"
#include "StandInProcess.h"
#include "support/Coro.h"
#include "support/FastFeedRecorder.h"
#include "support/PrivatePulseServer.h"
#include "support/RoadApp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMetaEnum>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace corvel;
using corvel::test::RoadApp;
using corvel::test::RoadPlaces;

constexpr double kWarmUpSeconds = 15;
constexpr double kDefaultSeconds = 90;
constexpr double kFullSeconds = 30 * 60;
constexpr int kSampleMs = 5000;
constexpr double kMiB = 1024.0 * 1024.0;
// The live transcription sends at up to 3 times real time while less than a minute is queued and
// stops the recording when it falls too far behind: faster feeds measure that stop, not a recording.
constexpr double kDefaultFeedSpeed = 2.5;
constexpr int kFastSampleMs = 250;

double recordingSeconds() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("CORVEL_ROAD_BENCH_SECONDS").toDouble(&ok);
    return ok && seconds >= 10 ? seconds : kDefaultSeconds;
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of the calling thread; called on the main thread, where the app's objects live.
double threadCpuSeconds() {
    return cpuSeconds(RUSAGE_THREAD);
}

// Times the calling thread went to sleep of its own accord: each is one wake-up later.
long threadVoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

bool reportsBreakdown() {
    return qEnvironmentVariableIntValue("CORVEL_ROAD_BENCH_EVENTS") != 0;
}

// Counts the events the main thread handles (an application event filter sees those of every
// main-thread object), by kind and receiver's class; with the breakdown also its wake-ups by the event
// that began each (the first one delivered after the loop said it would wait, when the thread did
// sleep meanwhile): what woke it, a timer named by its owner and interval.
class EventTally : public QObject {
public:
    int total = 0;
    QHash<QString, int> byKind;
    QHash<QString, int> byWaker;

    EventTally() {
        if (reportsBreakdown()) {
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                    [this] {
                        waiting_ = true;
                        switchesBeforeWait_ = threadVoluntarySwitches();
                    });
        }
    }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        ++total;
        if (reportsBreakdown()) {
            const QString key = describe(receiver, event);
            ++byKind[key];
            if (waiting_) {
                waiting_ = false;
                if (threadVoluntarySwitches() != switchesBeforeWait_) {
                    ++byWaker[key + waker(receiver, event)];
                }
            }
        }
        return false;
    }

    void report(double seconds) const {
        print("main-thread events a second, by kind and receiver:", byKind, seconds);
        print("main-thread wake-ups a second, by the event that began them:", byWaker, seconds);
    }

private:
    static QString describe(const QObject* receiver, const QEvent* event) {
        const char* const kind = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        return QString::fromLatin1(kind != nullptr ? kind : "?") + QLatin1Char(' ') +
               QString::fromLatin1(receiver->metaObject()->className());
    }

    static QString waker(const QObject* receiver, const QEvent* event) {
        const QObject* const owner = receiver->parent();
        QString text;
        if (owner != nullptr) {
            text += QStringLiteral(" of ") + QString::fromLatin1(owner->metaObject()->className());
        }
        if (const auto* const timer = qobject_cast<const QTimer*>(receiver);
            timer != nullptr && event->type() == QEvent::Timer) {
            text += QStringLiteral(" every %1 ms").arg(timer->interval());
        }
        return text;
    }

    static void print(const char* title, const QHash<QString, int>& counts, double seconds) {
        QList<std::pair<int, QString>> rows;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            rows.append({it.value(), it.key()});
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QTextStream err(stderr);
        err << title << '\n';
        for (const auto& [count, key] : rows.mid(0, 15)) {
            err << QString::number(count / seconds, 'f', 2) << "  " << key << '\n';
        }
    }

    bool waiting_ = false;
    long switchesBeforeWait_ = 0;
};

// What one thread of this process has cost so far: CPU time (the scheduler's own account, in
// nanoseconds, finer than the tick-rounded times of /proc/<tid>/stat) and the times it went to sleep
// of its own accord, each one wake-up later.
struct ThreadCost {
    QString name;
    double cpuNs = 0;
    long wakeUps = 0;
};

QByteArray readProcFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QHash<QString, ThreadCost> threadCosts() {
    QHash<QString, ThreadCost> costs;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = tasks.filePath(tid) + QLatin1Char('/');
        ThreadCost cost;
        cost.name = QString::fromUtf8(readProcFile(folder + QStringLiteral("comm")).trimmed());
        cost.cpuNs = readProcFile(folder + QStringLiteral("schedstat")).split(' ').constFirst().toDouble();
        for (const QByteArray& line : readProcFile(folder + QStringLiteral("status")).split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) {
                cost.wakeUps = line.mid(24).trimmed().toLong();
            }
        }
        costs.insert(tid, cost);
    }
    return costs;
}

// Each thread's share of one core and its wake-ups a second between two samples, summed by thread
// name (threads that ended meanwhile are left out).
void reportThreadCosts(const QHash<QString, ThreadCost>& before, const QHash<QString, ThreadCost>& after,
                       double seconds) {
    QHash<QString, ThreadCost> byName;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const ThreadCost start = before.value(it.key(), ThreadCost{it->name, 0, 0});
        ThreadCost& sum = byName[it->name];
        sum.name = it->name;
        sum.cpuNs += it->cpuNs - start.cpuNs;
        sum.wakeUps += it->wakeUps - start.wakeUps;
    }
    QList<ThreadCost> rows = byName.values();
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.cpuNs > b.cpuNs; });
    QTextStream err(stderr);
    err << "threads: % of a core, wake-ups a second, by name:\n";
    for (const ThreadCost& row : rows.mid(0, 12)) {
        err << QString::number(100.0 * row.cpuNs / 1e9 / seconds, 'f', 3) << "  "
            << QString::number(static_cast<double>(row.wakeUps) / seconds, 'f', 1) << "  " << row.name
            << '\n';
    }
}

// Resident kilobytes of each mapping of the process, keyed by its name (anonymous ones by "[anon]").
QHash<QString, double> residentByMapping() {
    QHash<QString, double> sizes;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return sizes;
    }
    QString current;
    static const QRegularExpression header(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ "));
    for (const QByteArray& raw : smaps.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (header.match(line).hasMatch()) {
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            current = fields.size() > 5 ? fields.mid(5).join(QLatin1Char(' ')) : QStringLiteral("[anon]");
        } else if (line.startsWith(QLatin1String("Rss:"))) {
            sizes[current] += line.mid(4).trimmed().split(QLatin1Char(' ')).constFirst().toDouble();
        }
    }
    return sizes;
}

void reportGrowth(const QHash<QString, double>& before, const QHash<QString, double>& after) {
    QList<std::pair<double, QString>> rows;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        rows.append({it.value() - before.value(it.key()), it.key()});
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QTextStream err(stderr);
    err << "resident growth when the recording started, kB by mapping:\n";
    for (const auto& [kilobytes, name] : rows.mid(0, 10)) {
        err << QString::number(kilobytes, 'f', 0) << "  " << name << '\n';
    }
}

double residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

double highWaterBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() * 1024.0;
        }
    }
    return 0;
}

// Least-squares slope of y over x.
double slope(const std::vector<std::pair<double, double>>& points) {
    if (points.size() < 2) {
        return 0;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const auto n = static_cast<double>(points.size());
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// Lets the event loop run for `seconds` of wall-clock time.
void runFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

struct Window {
    double seconds = 0;
    double cpuSeconds = 0;
    double rssStart = 0;
    double rssEnd = 0;
    double rssSlopePerSecond = 0;
    double hwmGrowth = 0;
    double processCpuSeconds = 0;
    long wakeUps = 0;
    int events = 0;
    int transcriptUpdates = 0;
    int levelUpdates = 0;
    int timerUpdates = 0;
};

// Records for `seconds` with the event loop running and measures the main thread and the process.
Window measure(RoadApp& app, double seconds) {
    Window window;
    QObject scope;
    QObject::connect(&app.transcript(), &RecordingTranscriptModel::textChanged, &scope,
                     [&window] { ++window.transcriptUpdates; });
    QObject::connect(&app.levels(), &RecordingLevelsModel::snapshotChanged, &scope,
                     [&window] { ++window.levelUpdates; });
    QObject::connect(&app.timer(), &RecordingTimerModel::displayedDurationSecondsChanged, &scope,
                     [&window] { ++window.timerUpdates; });
    std::vector<std::pair<double, double>> samples;
    QElapsedTimer elapsed;
    QTimer sampler;
    sampler.setInterval(kSampleMs);
    QObject::connect(&sampler, &QTimer::timeout, &scope, [&] {
        samples.emplace_back(static_cast<double>(elapsed.elapsed()) / 1000.0, residentBytes());
    });

    EventTally tally;
    const double hwmStart = highWaterBytes();
    window.rssStart = residentBytes();
    samples.emplace_back(0.0, window.rssStart);
    const double cpuStart = threadCpuSeconds();
    const double processCpuStart = cpuSeconds(RUSAGE_SELF);
    const long switchesStart = threadVoluntarySwitches();
    const QHash<QString, ThreadCost> threadsStart = threadCosts();
    QCoreApplication::instance()->installEventFilter(&tally);
    elapsed.start();
    sampler.start();
    runFor(seconds);
    window.cpuSeconds = threadCpuSeconds() - cpuStart;
    window.processCpuSeconds = cpuSeconds(RUSAGE_SELF) - processCpuStart;
    window.wakeUps = threadVoluntarySwitches() - switchesStart;
    const QHash<QString, ThreadCost> threadsEnd = threadCosts();
    QCoreApplication::instance()->removeEventFilter(&tally);
    window.events = tally.total;
    window.seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
    sampler.stop();
    window.rssEnd = residentBytes();
    samples.emplace_back(window.seconds, window.rssEnd);
    window.hwmGrowth = highWaterBytes() - hwmStart;
    window.rssSlopePerSecond = slope(samples);
    if (reportsBreakdown()) {
        tally.report(window.seconds);
    }
    reportThreadCosts(threadsStart, threadsEnd, window.seconds);
    return window;
}

// What both measures share: the private sound server, the stand-in program, a temporary XDG tree
// and the app started over them, signed in. `skip` says why it could not be built.
struct RoadBench {
    QString skip;
    std::unique_ptr<test::PrivatePulseServer> pulse;
    std::unique_ptr<bench::StandInProcess> standIn;
    QTemporaryDir root;
    std::shared_ptr<ManualClock> slowClock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
    std::unique_ptr<RoadApp> app;
    double rssBeforeRecording = 0;
    QHash<QString, double> mappingsBeforeRecording;

    explicit RoadBench(const RoadApp::RecorderFactory& recorders) {
        corvel::bench::application();
        if (!QDBusConnection::sessionBus().isConnected()) {
            skip = QStringLiteral(
                "needs the test services' session bus and keyring: run under scripts/services.sh");
            return;
        }
        pulse = std::make_unique<test::PrivatePulseServer>();
        if (!pulse->start({QStringLiteral("module-null-sink sink_name=road_sink rate=48000 channels=2"),
                           QStringLiteral("module-sine-source source_name=road_mic frequency=220 rate=48000"),
                           QStringLiteral("module-sine sink=road_sink frequency=440")},
                          QStringLiteral("road_mic"), QStringLiteral("road_sink"))) {
            skip = QStringLiteral("the private sound server did not start");
            return;
        }
        standIn = std::make_unique<bench::StandInProcess>(QStringLiteral(CORVEL_STANDIN_PROGRAM),
                                                          QStringList{QStringLiteral("--road")});
        if (!standIn->baseURL()) {
            skip = QStringLiteral("the stand-in program did not start");
            return;
        }
        RoadPlaces places;
        places.root = root.path();
        places.serviceBaseURL = *standIn->baseURL();
        places.serviceOrigin = standIn->origin();
        places.keychainService =
            QStringLiteral("com.corvel.road-bench.") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            app = test::runSync(RoadApp::launch(places, slowClock, recorders), 60000);
            if (!test::spinUntil([&] { return app->permissionStatus().hasAudioCapturePermission(); },
                                 60000)) {
                skip = QStringLiteral("the sound server did not grant capture");
                return;
            }
            test::runSync(app->signIn(QStringLiteral("demo@corvel.test"), QStringLiteral("corvel-demo")),
                          60000);
            mappingsBeforeRecording = residentByMapping();
            rssBeforeRecording = residentBytes();
            if (!test::runSync(app->viewModel().startNewRecording(), 60000)) {
                skip = QStringLiteral("the recording did not start");
            }
        } catch (const std::exception& error) {
            skip = QString::fromUtf8(error.what());
        }
    }
    ~RoadBench() {
        test::spinUntil([] { return false; }, 500);
        app.reset();
        test::spinUntil([] { return false; }, 500);
    }
    RoadBench(const RoadBench&) = delete;
    RoadBench& operator=(const RoadBench&) = delete;

    void stop() {
        const auto stopping = test::startTask(app->viewModel().stopRecording());
        test::spinUntil([&] { return stopping->done(); }, 600000);
    }
};

void BM_RoadRecordingSteadyState(benchmark::State& state) {
    SystemClock systemClock;
    const auto taps = std::make_shared<CaptureTapRegistry>();
    RoadBench bench(RecordingController::defaultRecorderFactory(taps, systemClock));
    if (!bench.skip.isEmpty()) {
        state.SkipWithError(bench.skip.toStdString().c_str());
        return;
    }
    const double seconds = recordingSeconds();
    Window window;
    double startAdded = 0;
    for (auto _ : state) {
        constexpr double kSettleSeconds = 5;
        runFor(kSettleSeconds);
        startAdded = residentBytes() - bench.rssBeforeRecording;
        if (reportsBreakdown()) {
            reportGrowth(bench.mappingsBeforeRecording, residentByMapping());
        }
        runFor(kWarmUpSeconds - kSettleSeconds);
        window = measure(*bench.app, seconds);
        state.SetIterationTime(window.seconds);
    }
    bench.stop();
    if (window.transcriptUpdates < window.seconds / 2) {
        state.SkipWithError("the live transcript did not keep updating: not the road's steady state");
    }

    const bool full = window.seconds >= kFullSeconds - 1;
    const double perMinute = window.rssSlopePerSecond * 60.0 / kMiB;
    state.counters["recorded_s"] = window.seconds;
    state.counters["main_cpu_pct"] = 100.0 * window.cpuSeconds / window.seconds;
    state.counters["process_cpu_pct"] = 100.0 * window.processCpuSeconds / window.seconds;
    state.counters["main_wakeups_per_s"] = static_cast<double>(window.wakeUps) / window.seconds;
    state.counters["main_events_per_s"] = window.events / window.seconds;
    state.counters["start_added_MB"] = startAdded / kMiB;
    state.counters["rss_start_MB"] = window.rssStart / kMiB;
    state.counters["rss_growth_MB"] = (window.rssEnd - window.rssStart) / kMiB;
    state.counters["rss_MB_per_min"] = perMinute;
    state.counters["rss_30min_MB"] = full ? (window.rssEnd - window.rssStart) / kMiB : perMinute * 30.0;
    state.counters["hwm_growth_MB"] = window.hwmGrowth / kMiB;
    state.counters["transcript_per_s"] = window.transcriptUpdates / window.seconds;
    state.counters["levels_per_s"] = window.levelUpdates / window.seconds;
    state.counters["timer_per_s"] = window.timerUpdates / window.seconds;
    state.SetLabel(full ? QStringLiteral("measured: a 30-min recording").toStdString()
                        : QStringLiteral("measured: %1 s of recording after %2 s warm-up; rss_30min_MB "
                                         "extrapolated from the slope")
                              .arg(window.seconds, 0, 'f', 0)
                              .arg(kWarmUpSeconds)
                              .toStdString());
}
BENCHMARK(BM_RoadRecordingSteadyState)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Seconds of audio the fast-fed benchmark feeds: CORVEL_ROAD_FEED_SECONDS (at least 10), else the
// full 30 minutes.
double feedSeconds() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("CORVEL_ROAD_FEED_SECONDS").toDouble(&ok);
    return ok && seconds >= 10 ? std::min(seconds, kFullSeconds) : kFullSeconds;
}

double feedSpeed() {
    bool ok = false;
    const double speed = qEnvironmentVariable("CORVEL_ROAD_FEED_SPEED").toDouble(&ok);
    return ok && speed >= 1 ? speed : kDefaultFeedSpeed;
}

// A 30-minute recording fed faster than real time through the recorder's sink path: the WAV
// writer, the live transcription's queue and send loop, the levels, with the pending meeting, the
// marker and the live transcript model following as in a real recording. Peak resident growth from
// the start of the recording to its stop.
void BM_RoadRecordingFastFed(benchmark::State& state) {
    const auto script = std::make_shared<test::FastFeedScript>();
    script->audioSeconds = feedSeconds();
    script->speed = feedSpeed();
    RoadBench bench(test::FastFeedRecorder::factory(script));
    if (!bench.skip.isEmpty()) {
        state.SkipWithError(bench.skip.toStdString().c_str());
        return;
    }
    int transcriptUpdates = 0;
    QObject scope;
    QObject::connect(&bench.app->transcript(), &RecordingTranscriptModel::textChanged, &scope,
                     [&transcriptUpdates] { ++transcriptUpdates; });
    double rssStart = 0;
    double rssPeak = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        rssStart = residentBytes();
        rssPeak = rssStart;
        const double cpuStart = threadCpuSeconds();
        QTimer sampler;
        sampler.setInterval(kFastSampleMs);
        QObject::connect(&sampler, &QTimer::timeout, &scope,
                         [&rssPeak] { rssPeak = std::max(rssPeak, residentBytes()); });
        sampler.start();
        const int limitMs = static_cast<int>(script->audioSeconds / script->speed * 1000) + 120000;
        // An event loop, not a spin: the spin's own polling would count as the app's work.
        QEventLoop loop;
        QTimer check;
        check.setInterval(100);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (script->finished.load() || bench.app->status().state() != RecordingState::recording ||
                elapsed.elapsed() > limitMs) {
                loop.quit();
            }
        });
        check.start();
        loop.exec();
        sampler.stop();
        rssPeak = std::max(rssPeak, residentBytes());
        cpuSeconds = threadCpuSeconds() - cpuStart;
        wallSeconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
        state.SetIterationTime(wallSeconds);
    }
    const double fedSeconds =
        static_cast<double>(script->fedFrames.load()) / RecordingController::kSampleRate;
    const int transcriptWhileFed = transcriptUpdates;
    state.counters["audio_s"] = fedSeconds;
    state.counters["wall_s"] = wallSeconds;
    state.counters["speed"] = fedSeconds / wallSeconds;
    state.counters["rss_start_MB"] = rssStart / kMiB;
    state.counters["rss_peak_growth_MB"] = (rssPeak - rssStart) / kMiB;
    state.counters["main_cpu_s"] = cpuSeconds;
    state.counters["transcript_updates"] = transcriptWhileFed;
    state.SetLabel(
        QStringLiteral("measured: %1 s of audio fed at %2x real time%3")
            .arg(fedSeconds, 0, 'f', 0)
            .arg(script->speed)
            .arg(fedSeconds < kFullSeconds - 1 ? QStringLiteral(" (SHORT: not 30 minutes)") : QString())
            .toStdString());
    if (bench.app->status().state() != RecordingState::recording) {
        state.SkipWithError("the recording stopped before all its audio was fed (see the log)");
    }
    if (transcriptWhileFed < 10) {
        state.SkipWithError("the live transcript did not update while fed: not the road's sink path");
    }
    // The stop drains what the live transcription still holds, at its own pace.
    QElapsedTimer stopping;
    stopping.start();
    bench.stop();
    state.counters["stop_s"] = static_cast<double>(stopping.elapsed()) / 1000.0;
    state.counters["rss_after_stop_growth_MB"] = (residentBytes() - rssStart) / kMiB;
}
BENCHMARK(BM_RoadRecordingFastFed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
