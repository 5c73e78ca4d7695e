// The window while a meeting records: the real program of this build (CORVEL_APP_PROGRAM) as a child on
// the test X server, signed in against the stand-in program in its road mode (a live phrase for each
// second of audio, for up to three hours), recording a sine microphone and a tone played into the
// sink of a private PulseAudio, its window on the meeting's page while the live transcript grows at
// real speed. The recording is started as a user starts it: the window's "Start recording" button,
// pressed through the accessibility bus, then a click on the meeting's row in the sidebar. The child
// prints its marks (CORVEL_MARKS=1, see docs/design.md); nothing asks the program anything while it is
// measured (the accessibility bus is answered on its main thread).
//
// Needs the test services (session bus, keyring, the X server of CORVEL_TEST_DISPLAY) and
// at-spi-bus-launcher: run it under scripts/services.sh, e.g.
//   source scripts/services.sh && corvel_services_start &&
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_road_window 2>/dev/null
//
// CORVEL_ROAD_FEED_SECONDS sets how long the measure records (default an hour, 10 s to three hours),
// after a warm-up of 15 s on the meeting's page.
//   longest_frame_ms   the longest turn of the program's main thread in the measure: no frame can
//                      be drawn while a turn runs. Target: under 16 ms.
//   longest_cpu_ms     the most CPU time the main thread spent in one turn of the measure: a turn
//                      far longer than this waited for a core (the machine's load), not for the app.
//   long_turns         turns of 16 ms or more in the measure; long_turns_working those of them that
//                      spent 16 ms or more of CPU time. Each long turn is also written to standard
//                      error with its time into the measure, its CPU time, the time it waited for a
//                      core and the rest (blocked in a call).
//   p50_1s_longest_ms  the median over the measure's seconds of each second's longest turn.
//   first_tenth_ms, last_tenth_ms   the longest turn in the first and in the last tenth of the
//                      measure, from the turns lines: whether the turns lengthen as the transcript grows.
//   turns_per_s        main-thread turns a second.
//   transcript_growth  how much the live transcript grew in the measure: characters of the rows that
//                      carry the script's first two phrases (a third of its rows). Must be above 0:
//                      the measure is of a growing transcript.
#include "AccessibilityBus.h"
#include "AppProgram.h"
#include "BenchApplication.h"
#include "StandInProcess.h"
#include "foundation/AppInfo.h"
#include "foundation/KeychainStore.h"
#include "support/PrivatePulseServer.h"
#include "support/RoadApp.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace corvel;
using bench::AccessibilityBus;
using corvel::test::RoadPlaces;

constexpr double kWarmUpSeconds = 15;
constexpr double kDefaultSeconds = 3600;
// The stand-in's road script lasts three hours.
constexpr double kLongestSeconds = 3 * 3600;
constexpr int kStepTimeoutMs = 60000;
constexpr int kDrainMs = 200;
constexpr double kFrameBudgetMs = 16;

double feedSeconds() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("CORVEL_ROAD_FEED_SECONDS").toDouble(&ok);
    return ok && seconds >= 10 ? std::min(seconds, kLongestSeconds) : kDefaultSeconds;
}

// Runs the event loop (which reads the program's output meanwhile) until `condition` holds, checked
// every 250 ms, or `timeoutMs` passed.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = kStepTimeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(250, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The sidebar row of the meeting that records: "Meeting - <time>, Recording".
bool isRecordingRow(const QString& role, const QString& name) {
    static const QRegularExpression recording(QStringLiteral("^Meeting - .*, Recording$"));
    return role == QLatin1String("list item") && recording.match(name).hasMatch();
}

// A scripted phrase of the stand-in's road, as the live transcript shows it.
bool isLivePhrase(const QString& name) {
    return name.contains(QLatin1String("Let us review the budget")) ||
           name.contains(QLatin1String("The roadmap slips a week"));
}

struct Measure {
    double seconds = 0;
    double longestMs = 0;
    double longestCpuMs = 0;
    int longTurns = 0;
    int longWorkingTurns = 0;
    qint64 turns = 0;
    std::vector<double> secondLongest;
};

// Everything the measure runs on: the private sound server, the stand-in, the profile, the
// accessibility bus and the program recording on the meeting's page. `skip` says why it could not.
class RecordingWindow {
public:
    RecordingWindow() {
        bench::application();
        display_ = qEnvironmentVariable("CORVEL_TEST_DISPLAY");
        if (!QDBusConnection::sessionBus().isConnected() || display_.isEmpty()) {
            skip = QStringLiteral("needs the test services' session bus, keyring and X server: run under "
                                  "scripts/services.sh");
            return;
        }
        if (!startServices() || !prepareProfile() || !startAccessibility()) {
            return;
        }
        app = std::make_unique<bench::ProgramRun>(QStringLiteral(CORVEL_APP_PROGRAM), environment());
        const std::optional<bench::ProgramMark> painted =
            app->waitFor("first_populated_paint", kStepTimeoutMs);
        if (!painted || painted->fields.value("shows") != "notes") {
            skip = QStringLiteral("the program did not show its notes");
            return;
        }
        startRecordingOnTheMeetingsPage();
    }
    ~RecordingWindow() {
        app.reset();
        accessibilityBus_.reset();
        accessibility_.terminate();
        accessibility_.waitForFinished(10000);
    }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    // Characters of the live transcript's rows that carry the script's first two phrases, 0 when the
    // window shows none.
    qsizetype transcriptCharacters() const {
        qsizetype characters = 0;
        countPhrases(*root_, characters, 60);
        return characters;
    }

    QString skip;
    std::unique_ptr<bench::ProgramRun> app;

private:
    bool startServices() {
        pulse_ = std::make_unique<test::PrivatePulseServer>();
        if (!pulse_->start(
                {QStringLiteral("module-null-sink sink_name=road_sink rate=48000 channels=2"),
                 QStringLiteral("module-sine-source source_name=road_mic frequency=220 rate=48000"),
                 QStringLiteral("module-sine sink=road_sink frequency=440")},
                QStringLiteral("road_mic"), QStringLiteral("road_sink"))) {
            skip = QStringLiteral("the private sound server did not start");
            return false;
        }
        standIn_ = std::make_unique<bench::StandInProcess>(QStringLiteral(CORVEL_STANDIN_PROGRAM),
                                                           QStringList{QStringLiteral("--road")});
        if (!standIn_->baseURL()) {
            skip = QStringLiteral("the stand-in program did not start");
            return false;
        }
        return true;
    }

    bool prepareProfile() {
        places_.root = tree_.path();
        places_.serviceBaseURL = *standIn_->baseURL();
        places_.serviceOrigin = standIn_->origin();
        // The program keeps its session under the keychain service of this build.
        places_.keychainService = KeychainStore::service(AppInfo::main().bundleIdentifier());
        skip = bench::prepareProgramProfile(places_, true);
        return skip.isEmpty();
    }

    // The desktop's accessibility bus, as a screen reader's session has it, on the test X server.
    bool startAccessibility() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        accessibility_.setProcessEnvironment(environment);
        accessibility_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        accessibility_.setStandardOutputFile(QProcess::nullDevice());
        accessibility_.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                             {QStringLiteral("--launch-immediately")});
        if (!accessibility_.waitForStarted(10000)) {
            skip = QStringLiteral("at-spi-bus-launcher did not start");
            return false;
        }
        accessibilityBus_ = std::make_unique<AccessibilityBus>(30000);
        if (!accessibilityBus_->isConnected()) {
            skip = QStringLiteral("no accessibility bus");
            return false;
        }
        return true;
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVEL_API_BASE_URL"), places_.serviceBaseURL.toString());
        environment.insert(QStringLiteral("CORVEL_WEB_BASE_URL"), places_.serviceOrigin.toString());
        environment.insert(QStringLiteral("CORVEL_MARKS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display_);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return environment;
    }

    void startRecordingOnTheMeetingsPage() {
        const AccessibilityBus& bus = *accessibilityBus_;
        if (!waitUntil([&] { return (root_ = bus.application(app->processId())).has_value(); })) {
            skip = QStringLiteral("the program never reached the accessibility bus");
            return;
        }
        std::optional<AccessibilityBus::Node> start;
        const bool enabled = waitUntil([&] {
            start = bus.find(*root_, [](const QString& role, const QString& name) {
                return role == QLatin1String("push button") && name == QLatin1String("Start recording");
            });
            return start && bus.hasState(*start, AccessibilityBus::kStateEnabled);
        });
        if (!enabled || !bus.press(*start)) {
            skip = QStringLiteral("the window offered no Start recording button to press");
            return;
        }
        std::optional<AccessibilityBus::Node> row;
        if (!waitUntil([&] { return (row = bus.find(*root_, isRecordingRow)).has_value(); }) ||
            !bus.click(*row)) {
            skip = QStringLiteral("the sidebar listed no recording meeting to open");
            return;
        }
        if (!waitUntil([&] { return transcriptCharacters() > 0; })) {
            skip = QStringLiteral("the meeting's page showed no live transcript");
        }
    }

    void countPhrases(const AccessibilityBus::Node& node, qsizetype& characters, int depth) const {
        for (const AccessibilityBus::Node& child : accessibilityBus_->children(node)) {
            const QString name = accessibilityBus_->name(child);
            if (isLivePhrase(name)) {
                characters += name.size();
            } else if (depth > 0) {
                countPhrases(child, characters, depth - 1);
            }
        }
    }

    QString display_;
    std::unique_ptr<test::PrivatePulseServer> pulse_;
    std::unique_ptr<bench::StandInProcess> standIn_;
    QTemporaryDir tree_;
    RoadPlaces places_;
    QProcess accessibility_;
    std::unique_ptr<AccessibilityBus> accessibilityBus_;
    std::optional<AccessibilityBus::Node> root_;
};

// Lets `seconds` of recording pass, reading the program's marks as they come (so its standard error
// never fills), and adds up the turns they report when `measure` is given.
bool record(bench::ProgramRun& app, double seconds, Measure* measure) {
    QEventLoop loop;
    QTimer drain;
    bool running = true;
    const qint64 startNs = bench::monotonicNanoseconds();
    QObject::connect(&drain, &QTimer::timeout, &loop, [&] {
        for (const bench::ProgramMark& mark : app.takeMarks()) {
            if (measure == nullptr) {
                continue;
            }
            if (mark.name == "turns") {
                const double longest = mark.fields.value("longest_ms").toDouble();
                measure->turns += mark.fields.value("count").toLongLong();
                measure->longestMs = std::max(measure->longestMs, longest);
                measure->longestCpuMs =
                    std::max(measure->longestCpuMs, mark.fields.value("longest_cpu_ms").toDouble());
                measure->secondLongest.push_back(longest);
            } else if (mark.name == "long_turn") {
                const double turn = mark.fields.value("ms").toDouble();
                const double cpu = mark.fields.value("cpu_ms").toDouble();
                ++measure->longTurns;
                measure->longWorkingTurns += cpu >= kFrameBudgetMs ? 1 : 0;
                measure->longestMs = std::max(measure->longestMs, turn);
                measure->longestCpuMs = std::max(measure->longestCpuMs, cpu);
                const double wait = mark.fields.value("wait_ms").toDouble();
                std::fprintf(stderr,
                             "road_window: long turn at +%.1f s: %.3f ms, %.3f ms of CPU, %.3f ms waiting "
                             "for a core, %.3f ms blocked\n",
                             static_cast<double>(mark.monoNs - startNs) / 1e9, turn, cpu, wait,
                             std::max(0.0, turn - cpu - wait));
            }
        }
        if (!app.isRunning()) {
            running = false;
            loop.quit();
        }
    });
    drain.start(kDrainMs);
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    QElapsedTimer elapsed;
    elapsed.start();
    loop.exec();
    if (measure != nullptr) {
        measure->seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
    }
    return running;
}

// The longest of the first (or last) tenth of `values`, in their order.
double longestOfTenth(const std::vector<double>& values, bool last) {
    const auto tenth = static_cast<std::ptrdiff_t>((values.size() + 9) / 10);
    if (tenth == 0) {
        return 0;
    }
    return last ? *std::max_element(values.end() - tenth, values.end())
                : *std::max_element(values.begin(), values.begin() + tenth);
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void BM_RoadWindowLongestFrame(benchmark::State& state) {
    RecordingWindow window;
    if (!window.skip.isEmpty()) {
        state.SkipWithError(window.skip.toStdString().c_str());
        return;
    }
    const double seconds = feedSeconds();
    Measure measure;
    qsizetype before = 0;
    qsizetype after = 0;
    for (auto _ : state) {
        if (!record(*window.app, kWarmUpSeconds, nullptr)) {
            state.SkipWithError("the program ended while recording");
            return;
        }
        before = window.transcriptCharacters();
        if (!record(*window.app, seconds, &measure)) {
            state.SkipWithError("the program ended while recording");
            return;
        }
        after = window.transcriptCharacters();
        state.SetIterationTime(measure.seconds);
    }
    state.counters["recorded_s"] = measure.seconds;
    state.counters["longest_frame_ms"] = measure.longestMs;
    state.counters["longest_cpu_ms"] = measure.longestCpuMs;
    state.counters["long_turns"] = measure.longTurns;
    state.counters["long_turns_working"] = measure.longWorkingTurns;
    state.counters["p50_1s_longest_ms"] = median(measure.secondLongest);
    state.counters["first_tenth_ms"] = longestOfTenth(measure.secondLongest, false);
    state.counters["last_tenth_ms"] = longestOfTenth(measure.secondLongest, true);
    state.counters["turns_per_s"] = static_cast<double>(measure.turns) / measure.seconds;
    state.counters["transcript_growth"] = static_cast<double>(after - before);
    state.SetLabel(
        QStringLiteral("%1 s of live transcript on the meeting's page; target %2 ms: %3")
            .arg(measure.seconds, 0, 'f', 0)
            .arg(kFrameBudgetMs)
            .arg(measure.longestMs < kFrameBudgetMs ? QStringLiteral("met") : QStringLiteral("missed"))
            .toStdString());
    if (after <= before) {
        state.SkipWithError("the live transcript did not grow: not the window of a recording");
    }
}
BENCHMARK(BM_RoadWindowLongestFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
