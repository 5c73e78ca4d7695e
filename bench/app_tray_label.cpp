// The tray's label while a recording runs: each second of the recording timer changes the label's
// timer text (the icon only when what it shows changes). The app runs in this process as it starts
// (its process object, shell and tray, the window closed again), over a temporary XDG tree; the timer
// model is moved on by a timer of the event loop, so the work is what the loop does, not a loop of
// our own.
//
// Needs the test services' session bus (the app claims its name there): run it under
// scripts/services.sh, e.g.
//   source scripts/services.sh && corvel_services_start &&
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_app_tray_label 2>/dev/null
//
// `BM_TrayLabelPerTimerSecond`: main-thread CPU time (getrusage RUSAGE_THREAD) over 1,000 timer
// seconds delivered 10 ms apart, minus the same loop delivering nothing (`baseline_ms`), per timer
// second: `work_ms_per_second`. Target: under 0.5 ms. `gross_ms_per_second` leaves the baseline in;
// `icon_draws` counts the icon redrawn (none: the timer's text goes to the tooltip, the picture stays).
#include "BenchApplication.h"
#include "app/AppProcess.h"
#include "app/AppTray.h"
#include "app/DivuzoRoredarApp.h"
#include "foundation/AppInfo.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "support/Coro.h"
#include "support/RoadApp.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <functional>
#include <memory>

namespace {

using namespace corvel;

constexpr int kSeconds = 1000;
constexpr int kIntervalMs = 10;
// Starts the count just before the hour, so the hour's wider text is among them.
constexpr int kFirstSecond = 3600 - 300;

double threadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Main-thread CPU time of `count` turns of a `kIntervalMs` timer, each running `tick`.
double cpuOverTicks(int count, const std::function<void(int)>& tick) {
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kIntervalMs);
    int done = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        tick(done);
        if (++done == count) {
            loop.quit();
        }
    });
    const double before = threadCpuMs();
    timer.start();
    loop.exec();
    return threadCpuMs() - before;
}

void BM_TrayLabelPerTimerSecond(benchmark::State& state) {
    corvel::bench::application();
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs the test services' session bus: run under scripts/services.sh");
        return;
    }
    QTemporaryDir root;
    test::RoadPlaces places;
    places.root = root.path();
    places.serviceBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9/v1"));
    places.serviceOrigin = QUrl(QStringLiteral("http://127.0.0.1:9"));
    places.keychainService =
        QStringLiteral("com.corvel.tray-bench.") + QUuid::createUuid().toString(QUuid::Id128);
    AppProcess::Options options;
    options.applicationID = QStringLiteral("com.corvel.tray-bench");
    options.inputs.places = places.appPlaces();
    AppProcess process(std::move(options));
    process.begin();
    // Without a tray host the first icon waits its grace for a watcher, then embeds itself.
    if (!test::spinUntil(
            [&] { return process.shell() != nullptr && process.shell()->tray()->icon() != nullptr; },
            30000)) {
        state.SkipWithError("the app or its tray icon did not come up");
        return;
    }
    if (MeetingNotesWindow* const window = process.shell()->notesWindow(); window != nullptr) {
        window->close();
    }
    test::spinUntil([] { return false; }, 200);
    AppBootstrap& record = process.app()->bootstrap();
    record.recordingStatusModel->setState(RecordingState::recording);
    RecordingTimerModel& timer = *record.recordingTimerModel;
    AppTray& tray = *process.shell()->tray();

    double work = 0;
    double gross = 0;
    double baseline = 0;
    int draws = 0;
    for (auto _ : state) {
        timer.update(kFirstSecond - 1);
        const int drawsBefore = tray.iconDraws();
        gross = cpuOverTicks(kSeconds, [&timer](int second) { timer.update(kFirstSecond + second); });
        draws = tray.iconDraws() - drawsBefore;
        baseline = cpuOverTicks(kSeconds, [](int) {});
        work = (gross - baseline) / kSeconds;
        state.SetIterationTime(std::max(work, 0.0) / 1000.0);
    }
    state.counters["work_ms_per_second"] = work;
    state.counters["gross_ms_per_second"] = gross / kSeconds;
    state.counters["baseline_ms"] = baseline;
    state.counters["icon_draws"] = draws;
    record.recordingStatusModel->setState(RecordingState::idle);
}
BENCHMARK(BM_TrayLabelPerTimerSecond)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
