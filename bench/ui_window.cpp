// The notes window on the main thread, offscreen, with the other views' stand-ins in their places:
//
// - `BM_WindowOpen`: a window over 5,000 note files, from construction to its first paint
//   (`first_paint_ms`, target under 150 ms warm), then the longest stall while the list fills
//   (`fill_stall_ms`, the largest gap between two turns of a 1 ms timer; target under 16 ms), the
//   process's first fill apart (`first_fill_stall_ms`). With `warm_up:1` the app's warm-up starts after
//   the first window's first paint, as the app's shell starts it, and its steps share the loop with
//   the fill (`warm_up_done_at_fill` says whether it had ended); `warm_up:0` goes without it.
// - `BM_DividerDrag` and `BM_SidebarToggle`: with a note open and the assistant beside it, one frame is a
//   drag step of the assistant divider (or a sidebar collapse or expansion) and the repaint it causes;
//   `longest_frame_ms` is the slowest of them. Target: every frame under 16 ms.
// - `BM_CloseWhileIndexing`: the window closes while the global search indexes 1,000 one-hour notes
//   (about 50 MB); `close_stall_ms` is the longest stall from the close until the loop is idle again,
//   `close_call_ms` the close itself (the window and its models destroyed). Target: under 16 ms.
// `idle_longest_stall_ms` is the same probe over the idle loop: the machine's own share.
#include "BenchApplication.h"
#include "PumpUntil.h"
#include "StallProbe.h"

#include "foundation/FilePaths.h"
#include "foundation/SerialWorker.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notes/NotePlaybackEngine.h"
#include "notices/AppPreferencesModel.h"
#include "notices/RecordingsFolderState.h"
#include "support/ManualClock.h"
#include "ui/design/FirstUseWarmUp.h"
#include "ui/window/MeetingNotesPaneDivider.h"
#include "ui/window/MeetingNotesPanes.h"
#include "ui/window/MeetingNotesView.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace corvel;

using corvel::bench::pumpUntil;

QString hourOfTalk(int note) {
    QString text;
    text.reserve(52000);
    for (int turn = 0; turn < 600; ++turn) {
        text += QStringLiteral("Speaker %1: We went through item %2 of meeting %3 and agreed on the next "
                               "steps for it.\n")
                    .arg(turn % 5)
                    .arg(turn)
                    .arg(note);
    }
    return text;
}

class SilentEngine final : public NotePlaybackEngine {
public:
    std::optional<NotePlaybackError> openFile(const QString&) override { return std::nullopt; }
    void openStream(const QString&) override {}
    bool play() override { return true; }
    void pause() override {}
    void seek(double) override {}
    bool isPlaying() const override { return false; }
    double currentTime() const override { return 0; }
    double duration() const override { return 0; }
};

// A notes folder with `count` notes (a body of `body` each) and what a window needs around it.
class WindowBench {
public:
    WindowBench(int count, bool longNotes) {
        corvel::bench::application();
        recordings_ = dir_.filePath(QStringLiteral("Recordings"));
        QDir().mkpath(recordings_);
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        defaults_.setString(QString::fromLatin1(FilePaths::kCustomRecordingsDirectoryKey), recordings_);
        for (int index = 0; index < count; ++index) {
            QString text = QStringLiteral("# Meeting %1\n- Date: %2\n")
                               .arg(index)
                               .arg(QDateTime::fromSecsSinceEpoch(1767225600 + index * 3571LL, Qt::UTC)
                                        .toString(Qt::ISODate));
            text += longNotes ? hourOfTalk(index) : QStringLiteral("Short note.\n");
            QFile out(recordings_ + QStringLiteral("/meeting-%1.md").arg(index));
            if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
                throw std::runtime_error("cannot write a note file");
            }
        }
        preferences_ = std::make_unique<AppPreferencesModel>(
            defaults_, QList<MeetingDetectionAppDefinition>{}, RecordingsFolderState{});
    }

    MeetingNotesWindowEnvironment environment() {
        MeetingNotesWindowEnvironment env;
        env.preferences = preferences_.get();
        env.noteFileWorker = &noteFiles_;
        env.defaults = &defaults_;
        env.clock = &clock_;
        const QString skills = dir_.filePath(QStringLiteral("nuvra-skills.json"));
        env.skillStoreLocation = [skills] { return skills; };
        env.localPlaybackEngines = [] { return std::make_unique<SilentEngine>(); };
        return env;
    }

    std::unique_ptr<MeetingNotesView> open(QSize size = QSize(1600, 1000)) {
        const MeetingNotesWindowEnvironment env = environment();
        auto view = std::make_unique<MeetingNotesView>(
            std::make_unique<MeetingNotesWindowSession>(env.sessionServices()), env);
        view->resize(size);
        view->show();
        return view;
    }

    AppPreferencesModel& preferences() { return *preferences_; }
    ManualClock& clock() { return clock_; }
    const QString& recordings() const { return recordings_; }

private:
    QTemporaryDir dir_;
    QString recordings_;
    UserDefaults defaults_;
    ManualClock clock_{QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC)};
    SerialWorker noteFiles_{QStringLiteral("bench-note-files")};
    std::unique_ptr<AppPreferencesModel> preferences_;
};

void BM_WindowOpen(benchmark::State& state) {
    WindowBench bench(5000, false);
    double firstPaint = 0;
    double fillStall = 0;
    double firstFillStall = -1;
    bench::IdleBaseline idle;
    // As the app's shell starts it after its window's first paint: its steps share the loop with the
    // list's fill.
    FirstUseWarmUp warmUp;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<MeetingNotesView> view = bench.open();
        view->grab();
        firstPaint = std::max(firstPaint, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (state.range(0) == 1) {
            warmUp.start();
        }
        bench::StallProbe probe;
        probe.start();
        QElapsedTimer fill;
        fill.start();
        if (!pumpUntil([&] {
                return view->notesModel().notes().size() == 5000 && !view->notesModel().isLoading();
            })) {
            state.SkipWithError("the list never filled");
            return;
        }
        probe.stop();
        fillStall = std::max(fillStall, probe.longestMs());
        if (firstFillStall < 0) {
            firstFillStall = probe.longestMs();
        }
        state.PauseTiming();
        idle.measure(fill.elapsed());
        view.reset();
        state.ResumeTiming();
    }
    state.counters["first_paint_ms"] = firstPaint;
    state.counters["fill_stall_ms"] = fillStall;
    state.counters["first_fill_stall_ms"] = firstFillStall;
    state.counters["warm_up"] = static_cast<double>(state.range(0));
    state.counters["warm_up_done_at_fill"] = warmUp.isFinished() ? 1 : 0;
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
}

// One window with a note open and the assistant beside it.
std::unique_ptr<MeetingNotesView> openNoteWindow(WindowBench& bench) {
    bench.preferences().setAssistantPanelOpen(true);
    bench.preferences().setSidebarCollapsed(false);
    std::unique_ptr<MeetingNotesView> view = bench.open();
    if (!pumpUntil(
            [&] { return view->notesModel().notes().size() == 50 && !view->notesModel().isLoading(); })) {
        return nullptr;
    }
    view->openNote(view->notesModel().notes().first().id(), false);
    if (!pumpUntil([&] { return view->detailPage() == MeetingNotesDetailPage::Kind::note; })) {
        return nullptr;
    }
    view->grab();
    return view;
}

void BM_DividerDrag(benchmark::State& state) {
    WindowBench bench(50, false);
    std::unique_ptr<MeetingNotesView> view = openNoteWindow(bench);
    if (!view) {
        state.SkipWithError("the note never opened");
        return;
    }
    MeetingNotesPaneDivider* divider = view->panes()->assistantDivider();
    const QPointF origin(3, 200);
    QMouseEvent press(QEvent::MouseButtonPress, origin, divider->mapToGlobal(origin), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(divider, &press);
    double longest = 0;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QPointF at(origin.x() - (step++ % 120), origin.y());
        QMouseEvent move(QEvent::MouseMove, at, divider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(divider, &move);
        view->repaint();
        longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, origin, divider->mapToGlobal(origin), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(divider, &release);
    state.counters["longest_frame_ms"] = longest;
}

void BM_SidebarToggle(benchmark::State& state) {
    WindowBench bench(50, false);
    std::unique_ptr<MeetingNotesView> view = openNoteWindow(bench);
    if (!view) {
        state.SkipWithError("the note never opened");
        return;
    }
    double longest = 0;
    bool collapsed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        collapsed = !collapsed;
        view->setSidebarCollapsed(collapsed);
        view->repaint();
        longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["longest_frame_ms"] = longest;
}

void BM_CloseWhileIndexing(benchmark::State& state) {
    WindowBench bench(1000, true);
    double closeStall = 0;
    double destroy = 0;
    bench::IdleBaseline idle;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<MeetingNotesView> view = bench.open();
        if (!pumpUntil([&] {
                return view->notesModel().notes().size() == 1000 && !view->notesModel().isLoading();
            })) {
            state.SkipWithError("the list never filled");
            return;
        }
        view->presentGlobalSearch();
        view->setHomeSearch(QStringLiteral("item"));
        // The search waits 150 ms of the window's clock for the query to rest; this clock is manual.
        bench.clock().advance(0.2);
        pumpUntil([&] { return view->globalSearchIndexRuns() == 1; });
        // Let the reading get under way.
        QElapsedTimer wait;
        wait.start();
        pumpUntil([&] { return wait.elapsed() > 30; });
        state.ResumeTiming();

        bench::StallProbe probe;
        probe.start();
        QElapsedTimer closing;
        closing.start();
        view->close();
        view.reset();
        destroy = std::max(destroy, static_cast<double>(closing.nsecsElapsed()) / 1e6);
        QElapsedTimer settle;
        settle.start();
        pumpUntil([&] { return settle.elapsed() > 50; });
        probe.stop();
        closeStall = std::max(closeStall, probe.longestMs());
        state.PauseTiming();
        idle.measure(closing.elapsed());
        state.ResumeTiming();
    }
    state.counters["close_stall_ms"] = closeStall;
    state.counters["close_call_ms"] = destroy;
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
}

} // namespace

BENCHMARK(BM_WindowOpen)->ArgName("warm_up")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DividerDrag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SidebarToggle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseWhileIndexing)->Unit(benchmark::kMillisecond)->Iterations(5);
