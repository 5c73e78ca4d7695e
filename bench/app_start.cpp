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
// The anchor is the floor (CORVEL_FLOOR_PROGRAM, bench/floor): a bare Qt Widgets program showing one
// window with a 5,000-row list, started the same way (same environment, so on the same display and
// platform: offscreen, or X with QT_QPA_PLATFORM=xcb) in alternation with the app, each app run right
// after a floor run. The app's figures are also given as ratios to the floor's, so they read the same
// on a busy machine and a quiet one.
//
// - `BM_StartToFirstPopulatedPaint`: from the launch of the program to the first paint that shows the
//   content (the wall past its session check, or the notes list loaded); iteration time. Target: under
//   300 ms (`fastest_ms`, `median_ms`, `slowest_ms` over the runs). `longest_turn_ms`: the longest turn
//   of the child's main thread until then. `floor_median_ms`: the floor's start to its first paint;
//   `ratio_median`: the median of the app's time over the floor's in each pair (target for a new user:
//   at most 2). `after_first_paint_median_ms`: the median time from the window's first paint to that
//   paint, the part of the start that waits for the content (for 5,000 notes, the list's reload)
//   rather than for the process, the session and the window.
// - `BM_IdleResidentMemory`: the child's resident size 10 s after that paint, window open and nothing
//   happening (`rss_MB`, VmRSS from /proc). Target: under 80 MB. Of it, `rss_anon_MB` is the process's
//   own memory; the rest is mapped files, mostly the shared libraries other programs share
//   (`pss_MB` counts those by the share). `floor_rss_MB`, `floor_rss_anon_MB`: the floor's, measured
//   the same way; `rss_ratio`, `rss_anon_ratio`: the app's over the floor's (target: at most 1.5).
//   Of the mapped files: `program_rss_MB`, the program's own file (its code, read-only data and the
//   bundled resources a start touched); `libraries_rss_MB` and `libraries`, the shared libraries it
//   maps and how many (`floor_libraries`: the floor's).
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

// The program measured: this build's, or the one CORVEL_BENCH_APP names (another build of it, to
// compare two builds in alternation with the same floor).
QString appProgram() {
    const QString named = qEnvironmentVariable("CORVEL_BENCH_APP");
    return named.isEmpty() ? QStringLiteral(CORVEL_APP_PROGRAM) : named;
}

// One run of the program over a profile; ended through its quit path.
class AppRun : public bench::ProgramRun {
public:
    explicit AppRun(const Profile& profile)
        : ProgramRun(appProgram(), profile.environment()) {}
};

// One run of the floor, in the environment the app runs in.
class FloorRun : public bench::ProgramRun {
public:
    explicit FloorRun(const Profile& profile)
        : ProgramRun(QStringLiteral(CORVEL_FLOOR_PROGRAM), profile.environment()) {}
};

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// From the launch of `run` to its first populated paint, in milliseconds; none when it never painted.
std::optional<double> startMs(bench::ProgramRun& run, std::optional<bench::ProgramMark>* painted = nullptr) {
    std::optional<bench::ProgramMark> mark = run.waitFor("first_populated_paint", kMarkTimeoutMs);
    if (!mark) {
        return std::nullopt;
    }
    const double ms = static_cast<double>(mark->monoNs - run.launchedNs()) / 1e6;
    if (painted != nullptr) {
        *painted = std::move(mark);
    }
    return ms;
}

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
    std::vector<double> floorMs;
    std::vector<double> ratios;
    std::vector<double> afterFirstPaintMs;
    int shownNotes = 0;
    for (auto _ : state) {
        std::optional<double> floor;
        {
            FloorRun run(profile);
            floor = startMs(run);
        }
        if (!floor) {
            state.SkipWithError("the floor program never painted");
            return;
        }
        AppRun app(profile);
        const std::optional<bench::ProgramMark> firstPaint = app.waitFor("first_paint", kMarkTimeoutMs);
        std::optional<bench::ProgramMark> painted;
        const std::optional<double> ms = startMs(app, &painted);
        if (!ms) {
            state.SkipWithError("the program never painted its content");
            return;
        }
        state.SetIterationTime(*ms / 1000.0);
        startsMs.push_back(*ms);
        floorMs.push_back(*floor);
        ratios.push_back(*ms / *floor);
        if (firstPaint) {
            afterFirstPaintMs.push_back(static_cast<double>(painted->monoNs - firstPaint->monoNs) / 1e6);
        }
        longestTurn = std::max(longestTurn, painted->fields.value("longest_turn_ms").toDouble());
        shownNotes = painted->fields.value("notes").toInt();
    }
    if (!startsMs.empty()) {
        state.counters["fastest_ms"] = *std::min_element(startsMs.begin(), startsMs.end());
        state.counters["median_ms"] = median(startsMs);
        state.counters["slowest_ms"] = *std::max_element(startsMs.begin(), startsMs.end());
        state.counters["floor_median_ms"] = median(floorMs);
        state.counters["ratio_median"] = median(ratios);
        state.counters["after_first_paint_median_ms"] = median(afterFirstPaintMs);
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
    double floorResident = 0;
    double floorAnonymous = 0;
    bench::ProgramRun::MappedFiles mapped;
    int floorLibraries = 0;
    for (auto _ : state) {
        {
            FloorRun floor(profile);
            if (!startMs(floor)) {
                state.SkipWithError("the floor program never painted");
                return;
            }
            runFor(kIdleMs);
            floorResident = floor.memoryMB("status", "VmRSS:");
            floorAnonymous = floor.memoryMB("status", "RssAnon:");
            floorLibraries = floor.mappedFiles().libraries;
        }
        AppRun app(profile);
        if (!app.waitFor("first_populated_paint", kMarkTimeoutMs)) {
            state.SkipWithError("the program never painted its content");
            return;
        }
        runFor(kIdleMs);
        resident = app.memoryMB("status", "VmRSS:");
        anonymous = app.memoryMB("status", "RssAnon:");
        proportional = app.memoryMB("smaps_rollup", "Pss:");
        mapped = app.mappedFiles();
    }
    state.counters["rss_MB"] = resident;
    state.counters["rss_anon_MB"] = anonymous;
    state.counters["pss_MB"] = proportional;
    state.counters["floor_rss_MB"] = floorResident;
    state.counters["floor_rss_anon_MB"] = floorAnonymous;
    state.counters["rss_ratio"] = floorResident > 0 ? resident / floorResident : 0;
    state.counters["rss_anon_ratio"] = floorAnonymous > 0 ? anonymous / floorAnonymous : 0;
    state.counters["program_rss_MB"] = mapped.programMB;
    state.counters["libraries_rss_MB"] = mapped.librariesMB;
    state.counters["libraries"] = mapped.libraries;
    state.counters["floor_libraries"] = floorLibraries;
}
BENCHMARK(BM_IdleResidentMemory)->Arg(0)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
