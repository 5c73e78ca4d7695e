// The app as a user starts it: the real program of this build (CORVEL_APP_PROGRAM) as a child, against
// the stand-in program (so neither counts the other's work), over a temporary XDG tree, warm (the
// profile was used before, so the offline cache is on disk). The child prints its marks
// (CORVEL_MARKS=1, see docs/design.md).
//
// Needs the test services' session bus and keyring (the child keeps its session there): run it under
// scripts/services.sh, e.g.
//   source scripts/services.sh && corvel_services_start &&
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_app_start 2>/dev/null
//
// Each benchmark's argument is the profile: 0 is a new user (signed out, the sign-in wall), 5000 a
// signed-in account whose workspace holds 5,000 notes, all in the cache.
//
// - `BM_StartToFirstPopulatedPaint`: from the launch of the program to the first paint that shows the
//   content (the wall past its session check, or the notes list loaded); iteration time. Target: under
//   300 ms (`fastest_ms`, `median_ms`, `slowest_ms` over the runs). `longest_turn_ms`: the longest turn
//   of the child's main thread until then.
// - `BM_IdleResidentMemory`: the child's resident size 10 s after that paint, window open and nothing
//   happening (`rss_MB`, VmRSS from /proc). Target: under 80 MB. Of it, `rss_anon_MB` is the process's
//   own memory; the rest is mapped files, mostly the shared libraries other programs share
//   (`pss_MB` counts those by the share).
#include "AppProgram.h"
#include "BenchApplication.h"
#include "StandInProcess.h"
#include "foundation/AppInfo.h"
#include "foundation/KeychainStore.h"
#include "support/RoadApp.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace corvel;
using corvel::test::RoadPlaces;

constexpr int kWarmUpRuns = 4;
constexpr int kSyncMs = 10000;
constexpr int kMarkTimeoutMs = 60000;
constexpr int kIdleMs = 10000;

void runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A profile: the stand-in with the account's notes, and a temporary tree the app was used in.
struct Profile {
    QString skip;
    int notes = 0;
    std::unique_ptr<bench::StandInProcess> standIn;
    QTemporaryDir root;
    RoadPlaces places;

    explicit Profile(int noteCount)
        : notes(noteCount) {
        corvel::bench::application();
        if (!QDBusConnection::sessionBus().isConnected()) {
            skip = QStringLiteral(
                "needs the test services' session bus and keyring: run under scripts/services.sh");
            return;
        }
        standIn = std::make_unique<bench::StandInProcess>(
            QStringLiteral(CORVEL_STANDIN_PROGRAM),
            QStringList{QStringLiteral("--notes"), QString::number(notes)});
        if (!standIn->baseURL()) {
            skip = QStringLiteral("the stand-in program did not start");
            return;
        }
        places.root = root.path();
        places.serviceBaseURL = *standIn->baseURL();
        places.serviceOrigin = standIn->origin();
        // The program keeps its session under the keychain service of this build.
        places.keychainService = KeychainStore::service(AppInfo::main().bundleIdentifier());
        if (!prepareAccount()) {
            return;
        }
        if (notes > 0) {
            warmUp();
        }
    }

    // Signs the demo account in (and past onboarding) for a profile with notes, out for a new user.
    bool prepareAccount() {
        skip = bench::prepareProgramProfile(places, notes > 0);
        return skip.isEmpty();
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVEL_API_BASE_URL"), places.serviceBaseURL.toString());
        environment.insert(QStringLiteral("CORVEL_WEB_BASE_URL"), places.serviceOrigin.toString());
        environment.insert(QStringLiteral("CORVEL_MARKS"), QStringLiteral("1"));
        return environment;
    }

    // Starts until a start finds every note in the cache: the first ones fetch them.
    void warmUp();
};

// One run of the program over a profile; ended through its quit path.
class AppRun : public bench::ProgramRun {
public:
    explicit AppRun(const Profile& profile)
        : ProgramRun(QStringLiteral(CORVEL_APP_PROGRAM), profile.environment()) {}
};

void Profile::warmUp() {
    for (int run = 0; run < kWarmUpRuns; ++run) {
        AppRun app(*this);
        const std::optional<bench::ProgramMark> painted =
            app.waitFor("first_populated_paint", kMarkTimeoutMs);
        if (painted && painted->fields.value("notes").toInt() >= notes) {
            return;
        }

        // Lets the workspace sync fetch the notes into the cache before the quit.
        runFor(kSyncMs);
    }
    skip = QStringLiteral("no start found every note in the cache");
}

void BM_StartToFirstPopulatedPaint(benchmark::State& state) {
    Profile profile(static_cast<int>(state.range(0)));
    if (!profile.skip.isEmpty()) {
        state.SkipWithError(profile.skip.toStdString().c_str());
        return;
    }
    double longestTurn = 0;
    std::vector<double> startsMs;
    int shownNotes = 0;
    for (auto _ : state) {
        AppRun app(profile);
        const std::optional<bench::ProgramMark> painted =
            app.waitFor("first_populated_paint", kMarkTimeoutMs);
        if (!painted) {
            state.SkipWithError("the program never painted its content");
            return;
        }
        const double seconds = static_cast<double>(painted->monoNs - app.launchedNs()) / 1e9;
        state.SetIterationTime(seconds);
        startsMs.push_back(seconds * 1000.0);
        longestTurn = std::max(longestTurn, painted->fields.value("longest_turn_ms").toDouble());
        shownNotes = painted->fields.value("notes").toInt();
    }
    if (!startsMs.empty()) {
        std::sort(startsMs.begin(), startsMs.end());
        state.counters["fastest_ms"] = startsMs.front();
        state.counters["median_ms"] = startsMs.at(startsMs.size() / 2);
        state.counters["slowest_ms"] = startsMs.back();
    }
    state.counters["longest_turn_ms"] = longestTurn;
    state.counters["notes_shown"] = shownNotes;
}
BENCHMARK(BM_StartToFirstPopulatedPaint)
    ->Arg(0)
    ->Arg(5000)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_IdleResidentMemory(benchmark::State& state) {
    Profile profile(static_cast<int>(state.range(0)));
    if (!profile.skip.isEmpty()) {
        state.SkipWithError(profile.skip.toStdString().c_str());
        return;
    }
    double resident = 0;
    double anonymous = 0;
    double proportional = 0;
    for (auto _ : state) {
        AppRun app(profile);
        if (!app.waitFor("first_populated_paint", kMarkTimeoutMs)) {
            state.SkipWithError("the program never painted its content");
            return;
        }
        runFor(kIdleMs);
        resident = app.memoryMB("status", "VmRSS:");
        anonymous = app.memoryMB("status", "RssAnon:");
        proportional = app.memoryMB("smaps_rollup", "Pss:");
    }
    state.counters["rss_MB"] = resident;
    state.counters["rss_anon_MB"] = anonymous;
    state.counters["pss_MB"] = proportional;
}
BENCHMARK(BM_IdleResidentMemory)->Arg(0)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
