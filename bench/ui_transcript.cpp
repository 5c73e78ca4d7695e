// The speaker transcript table of a three-hour meeting (10,000 turns), on the offscreen platform with
// real widgets; every step ends with a repaint of the viewport:
// - opening it to the first painted frame (configured, then shown in a window already on screen, as the
//   note page does), and each frame of scrolling end to end by page and by wheel: target under 16 ms
//   (p50, p99, max in the counters); the opening also gives the process's first opening (`first_ms`,
//   with its processor time `first_cpu_ms` and page faults `first_minor_faults`) apart from the
//   repeated ones (`repeat_p50_ms`, `repeat_max_ms`). The first opening comes after what the app's
//   start does before a user can open a transcript: the faces registered and, with `warm_up:1`, the
//   warm-up the app runs on idle turns once its window has painted (AppWarmUp, with its cost);
//   `warm_up:0` is the first opening without it. Run each alone (first openings are per process):
//   --benchmark_filter='BM_TranscriptOpen/warm_up:1/';
// - a live append or revision five times a second while following: under 4 ms per update, with the
//   longest event-loop stall beside an idle loop's (StallProbe, IdleBaseline);
// - playback five times a second: under 0.5 ms while the turn stays, under 16 ms for a new turn; these
//   steps end with the repaint they asked for (not the whole viewport's), since a playback tick only
//   changes the tint of the turn it leaves and the one it enters; `painted_px` is the height painted
//   per step;
// - the width dragged from 700 to 1,400 and back, a resize per frame: under 16 ms each, the top turn
//   drifting at most 1 pixel; the widening steps apart (`growing_*`) with the page faults per step;
// - a jump to turn 9,000: centred within 4 passes of under 16 ms each;
// - 1,000 search matches repainted: under 16 ms. The resident memory is reported.
#include "AppWarmUp.h"
#include "BenchApplication.h"
#include "FirstStepCost.h"
#include "ProfiledStep.h"
#include "StallProbe.h"
#include "StepTimes.h"

#include "ui/detail/SpeakerTranscriptTable.h"
#include "ui/detail/SpeakerTranscriptTableConfiguration.h"

#include "ui/design/CorvelTypography.h"

#include "foundation/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QScrollBar>
#include <QUuid>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using corvel::bench::StepTimes;

QApplication& application() {
    return corvel::bench::application();
}

constexpr int kTurns = 10000;

corvel::SpeakerTurn turnAt(int index) {
    static const QStringList speakers{QStringLiteral("Ayu"), QStringLiteral("Budi"), QStringLiteral("Citra"),
                                      QStringLiteral("Dewi")};
    corvel::SpeakerTurn turn;
    turn.speaker = speakers.at(index % speakers.size());
    turn.text = index % 5 == 0
                    ? QStringLiteral("Right, so the launch moves a week and we tell the customers on "
                                     "Monday, with the budget review after that.")
                    : QStringLiteral("Agreed, let us do that.");
    turn.startTime = index * 1.08;
    turn.endTime = index * 1.08 + 1.0;
    return turn;
}

corvel::SpeakerTranscriptTableConfiguration meeting(int turns = kTurns) {
    corvel::SpeakerTranscriptTableConfiguration configuration;
    for (int index = 0; index < turns; ++index) {
        configuration.speakerTurns.append(turnAt(index));
    }
    configuration.speakerIndices = {{"Ayu", 0}, {"Budi", 1}, {"Citra", 2}, {"Dewi", 3}};
    configuration.onSeekToTime = [](double) {};
    return configuration;
}

// Shows a window and returns once the platform has exposed it: an offscreen window paints nothing
// before.
void showExposed(QWidget& window) {
    window.show();
    QElapsedTimer waited;
    waited.start();
    while ((window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
}

struct Bench {
    // A window of its own, shown empty.
    Bench() {
        application();
        table = std::make_unique<corvel::SpeakerTranscriptTable>(defaults);
        table->resize(900, 700);
        showExposed(*table);
    }
    // Opened in `window` already holding `configuration` when it is first shown, as the note page
    // opens its transcript.
    Bench(QWidget& window, const corvel::SpeakerTranscriptTableConfiguration& configuration) {
        table = std::make_unique<corvel::SpeakerTranscriptTable>(defaults, nullptr, &window);
        table->setGeometry(window.rect());
        table->setConfiguration(configuration);
        table->show();
        QCoreApplication::processEvents();
    }
    void settle() const {
        while (table->isPassScheduled()) {
            QCoreApplication::processEvents();
        }
    }
    void frame() const {
        settle();
        table->viewport()->repaint();
    }
    // The repaint the step asked for, as the next turn of the event loop would paint it.
    void paintRequested() const {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    corvel::UserDefaults defaults;
    std::unique_ptr<corvel::SpeakerTranscriptTable> table;
};

// The height of everything a widget painted.
class PaintedHeight : public QObject {
public:
    explicit PaintedHeight(QWidget& widget)
        : QObject(&widget) {
        widget.installEventFilter(this);
    }
    long long height = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            height += static_cast<QPaintEvent*>(event)->region().boundingRect().height();
        }
        return false;
    }
};

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return 0;
}

// Minor page faults of the process so far.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_TranscriptOpen(benchmark::State& state) {
    application();
    // The app's start registers the design system's faces before any window (and the font database
    // with them); a transcript is opened after that.
    corvel::CorvelTypography::ensureRegistered();
    // The notes window a transcript opens in: on screen before the first opening, as the app's is.
    QWidget window;
    window.resize(900, 700);
    showExposed(window);
    const corvel::bench::AppWarmUp warmUp(state.range(0) == 1);
    const corvel::SpeakerTranscriptTableConfiguration configuration = meeting();
    StepTimes times;
    corvel::bench::FirstStepCost firstCost;
    bool first = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (first) {
            firstCost.begin();
        }
        {
            const corvel::bench::ProfiledStep profiled(first);
            const Bench bench(window, configuration);
            bench.frame();
        }
        if (std::exchange(first, false)) {
            firstCost.end();
        }
        times.add(clock.nsecsElapsed());
    }
    times.report(state);
    times.reportFirstApart(state);
    firstCost.report(state);
    warmUp.report(state);
    state.counters["rss_mb"] = residentMegabytes();
}

void BM_TranscriptScroll(benchmark::State& state) {
    const bool wheel = state.range(0) == 1;
    Bench bench;
    bench.table->setConfiguration(meeting());
    bench.frame();
    QScrollBar* bar = bench.table->verticalScrollBar();
    StepTimes times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (bar->value() >= bar->maximum()) {
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
        } else if (wheel) {
            const QPointF at(450, 350);
            QWheelEvent event(at, at, {}, {0, -360}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(bench.table->viewport(), &event);
        } else {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        }
        bench.frame();
        times.add(clock.nsecsElapsed());
    }
    times.report(state);
}

void BM_TranscriptLiveUpdate(benchmark::State& state) {
    Bench bench;
    corvel::SpeakerTranscriptTableConfiguration configuration = meeting();
    configuration.autoScrollToBottom = true;
    configuration.followsLiveTranscript = true;
    bench.table->setConfiguration(configuration);
    bench.frame();
    StepTimes times;
    corvel::bench::StallProbe probe;
    probe.start();
    QElapsedTimer total;
    total.start();
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (step++ % 2 == 0) {
            configuration.speakerTurns.append(turnAt(static_cast<int>(configuration.speakerTurns.size())));
        } else {
            configuration.speakerTurns.last().text += QStringLiteral(" and then");
        }
        bench.table->setConfiguration(configuration);
        bench.frame();
        times.add(clock.nsecsElapsed());
        QCoreApplication::processEvents();
    }
    probe.stop();
    const qint64 elapsed = total.elapsed();
    corvel::bench::IdleBaseline idle;
    idle.measure(std::min<qint64>(elapsed, 2000));
    times.report(state);
    state.counters["stall_ms"] = probe.longestMs();
    state.counters["idle_stall_ms"] = idle.longestMs();
    state.counters["at_end"] =
        bench.table->verticalScrollBar()->value() == bench.table->verticalScrollBar()->maximum() ? 1 : 0;
}

void BM_TranscriptPlayback(benchmark::State& state) {
    const bool newTurn = state.range(0) == 1;
    Bench bench;
    corvel::SpeakerTranscriptTableConfiguration configuration = meeting();
    configuration.activeTurnIndex = 5000;
    bench.table->setConfiguration(configuration);
    bench.frame();
    PaintedHeight painted(*bench.table->viewport());
    StepTimes times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (newTurn) {
            configuration.activeTurnIndex = *configuration.activeTurnIndex + 1;
        }
        bench.table->setConfiguration(configuration);
        bench.paintRequested();
        times.add(clock.nsecsElapsed());
    }
    times.report(state);
    state.counters["painted_px"] =
        static_cast<double>(painted.height) / std::max<double>(1, state.iterations());
}

void BM_TranscriptWidthDrag(benchmark::State& state) {
    Bench bench;
    bench.table->setConfiguration(meeting());
    bench.frame();
    bench.table->verticalScrollBar()->setValue(200000);
    bench.frame();
    const int topRow = bench.table->rowAt(0);
    const int offset = bench.table->rowViewportPosition(topRow);
    int width = 700;
    int step = 10;
    int drift = 0;
    StepTimes times;
    StepTimes growing;
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        width += step;
        if (width >= 1400 || width <= 700) {
            step = -step;
        }
        bench.table->resize(width, 700);
        bench.frame();
        times.add(clock.nsecsElapsed());
        if (step > 0) {
            growing.add(clock.nsecsElapsed());
        }
        if (bench.table->rowAt(0) == topRow) {
            drift = std::max(drift, std::abs(bench.table->rowViewportPosition(topRow) - offset));
        } else {
            drift = std::max(drift, 9999);
        }
    }
    times.report(state);
    // A window that grows gets a new, larger backing store from the platform, whose pages are
    // faulted in as the frame paints it: a cost of any Qt window (the floor's too), not of the table,
    // shown apart as the growing steps and the page faults per step.
    growing.report(state, "growing_");
    state.counters["faults_per_step"] =
        static_cast<double>(minorFaults() - faultsBefore) / std::max<double>(1, state.iterations());
    state.counters["drift_px"] = drift;
}

void BM_TranscriptJump(benchmark::State& state) {
    const corvel::SpeakerTranscriptTableConfiguration base = meeting();
    StepTimes times;
    double passes = 0;
    double offCentre = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Bench bench;
        corvel::SpeakerTranscriptTableConfiguration configuration = base;
        bench.table->setConfiguration(configuration);
        bench.frame();
        const int before = bench.table->passCount();
        configuration.evidenceTarget = corvel::SummaryEvidenceTarget{QUuid::createUuid(), 9000 * 1.08 + 0.5};
        state.ResumeTiming();
        bench.table->setConfiguration(configuration);
        while (bench.table->isPassScheduled()) {
            QElapsedTimer clock;
            clock.start();
            QCoreApplication::processEvents();
            bench.table->viewport()->repaint();
            times.add(clock.nsecsElapsed());
        }
        state.PauseTiming();
        passes = bench.table->passCount() - before;
        const int middle = bench.table->rowViewportPosition(9000) + bench.table->rowHeight(9000) / 2;
        offCentre = std::abs(middle - bench.table->viewport()->height() / 2);
        bench.table.reset();
        state.ResumeTiming();
    }
    times.report(state, "pass_");
    state.counters["passes"] = passes;
    state.counters["off_centre_px"] = offCentre;
}

void BM_TranscriptMatches(benchmark::State& state) {
    Bench bench;
    corvel::SpeakerTranscriptTableConfiguration configuration = meeting();
    for (int turn = 0; turn < kTurns && configuration.searchResult.matches.size() < 1000; turn += 5) {
        corvel::TranscriptSearchMatch match;
        match.segmentID = QStringLiteral("text-") + QString::number(turn);
        match.segmentIndex = turn;
        match.matchIndex = configuration.searchResult.matches.size();
        match.location = configuration.speakerTurns.at(turn).text.indexOf(QStringLiteral("launch"));
        match.length = 6;
        configuration.searchResult.matches.append(match);
        configuration.searchResult.matchesBySegmentID[match.segmentID].append(match);
    }
    configuration.searchResult.query = QStringLiteral("launch");
    bench.table->setConfiguration(configuration);
    bench.frame();
    StepTimes times;
    qsizetype selected = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        configuration.selectedSearchMatch = configuration.searchResult.matches.at(selected++ % 1000);
        bench.table->setConfiguration(configuration);
        bench.frame();
        times.add(clock.nsecsElapsed());
    }
    times.report(state);
    state.counters["rss_mb"] = residentMegabytes();
}

} // namespace

BENCHMARK(BM_TranscriptOpen)
    ->ArgName("warm_up")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_TranscriptScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_TranscriptLiveUpdate)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_TranscriptPlayback)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_TranscriptWidthDrag)->Unit(benchmark::kMillisecond)->Iterations(140);
BENCHMARK(BM_TranscriptJump)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TranscriptMatches)->Unit(benchmark::kMillisecond)->Iterations(200);
