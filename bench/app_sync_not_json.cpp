// The app as a signed-in user starts it while the service answers every workspace pull with 50 MB of
// text that is not JSON (a page a proxy might serve): the real program of this build
// (CORVEL_APP_PROGRAM) as a child, against the stand-in program (CORVEL_STANDIN_PROGRAM, with
// --sync-not-json 50), over a temporary XDG tree. The window's syncs at the start read the whole page
// and fail; the child prints its marks (CORVEL_MARKS=1, see docs/design.md), a long_turn line for
// every main-thread turn of 16 ms or more after the populated paint.
//
// Needs the test services' session bus and keyring (the child keeps its session there): run it under
// scripts/services.sh, e.g.
//   source scripts/services.sh && corvel_services_start &&
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_app_sync_not_json
// (CORVEL_BENCH_APP names another build of the program to run instead.)
//
// - `BM_StartWithAPullThatIsNotJSON`: over the kWatchMs after the populated paint (the failing syncs
//   and what follows them), `longest_turn_ms` is the longest turn of the child's main thread. Target:
//   50 ms. Of that turn, `longest_cpu_ms` is its CPU time and `longest_wait_ms` the time it waited
//   for a core (the machine's load); the rest it was blocked in a call. `long_turns` counts the turns
//   of 16 ms or more over all runs; each is also written to standard error.
#include "AppProgram.h"
#include "BenchApplication.h"
#include "StandInProcess.h"
#include "foundation/AppInfo.h"
#include "foundation/KeychainStore.h"
#include "support/RoadApp.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace corvel;
using corvel::test::RoadPlaces;

constexpr int kMarkTimeoutMs = 120000;
constexpr int kWatchMs = 20000;

void BM_StartWithAPullThatIsNotJSON(benchmark::State& state) {
    corvel::bench::application();
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError(
            "needs the test services' session bus and keyring: run under scripts/services.sh");
        return;
    }
    bench::StandInProcess standIn(QStringLiteral(CORVEL_STANDIN_PROGRAM),
                                  {QStringLiteral("--sync-not-json"), QStringLiteral("50")});
    if (!standIn.baseURL()) {
        state.SkipWithError("the stand-in program did not start");
        return;
    }
    QTemporaryDir root;
    RoadPlaces places;
    places.root = root.path();
    places.serviceBaseURL = *standIn.baseURL();
    places.serviceOrigin = standIn.origin();
    places.keychainService = KeychainStore::service(AppInfo::main().bundleIdentifier());
    if (const QString skip = bench::prepareProgramProfile(places, true); !skip.isEmpty()) {
        state.SkipWithError(skip.toStdString().c_str());
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVEL_API_BASE_URL"), places.serviceBaseURL.toString());
    environment.insert(QStringLiteral("CORVEL_WEB_BASE_URL"), places.serviceOrigin.toString());
    environment.insert(QStringLiteral("CORVEL_MARKS"), QStringLiteral("1"));

    double longest = 0;
    double longestCpu = 0;
    double longestWait = 0;
    int longTurns = 0;
    for (auto _ : state) {
        const QString named = qEnvironmentVariable("CORVEL_BENCH_APP");
        bench::ProgramRun app(named.isEmpty() ? QStringLiteral(CORVEL_APP_PROGRAM) : named, environment);
        if (!app.waitFor("first_populated_paint", kMarkTimeoutMs)) {
            state.SkipWithError("the program never painted its content");
            return;
        }
        const QDeadlineTimer watch(kWatchMs);
        while (!watch.hasExpired() && app.isRunning()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            for (const bench::ProgramMark& mark : app.takeMarks()) {
                if (mark.name != "long_turn") {
                    continue;
                }
                ++longTurns;
                const double ms = mark.fields.value("ms").toDouble();
                // Each long turn is written out too, with its CPU time and its wait for a core.
                std::fprintf(stderr, "long_turn ms=%s cpu_ms=%s wait_ms=%s\n",
                             mark.fields.value("ms").constData(), mark.fields.value("cpu_ms").constData(),
                             mark.fields.value("wait_ms").constData());
                if (ms > longest) {
                    longest = ms;
                    longestCpu = mark.fields.value("cpu_ms").toDouble();
                    longestWait = mark.fields.value("wait_ms").toDouble();
                }
            }
        }
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["longest_wait_ms"] = longestWait;
    state.counters["long_turns"] = longTurns;
}
BENCHMARK(BM_StartWithAPullThatIsNotJSON)->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace
