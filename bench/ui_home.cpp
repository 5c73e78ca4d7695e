// The home list on the main thread, offscreen, over 5,000 notes spread across 200 days:
//
// - `BM_HomeGrouping`: the notes grouped into day sections (target under 5 ms).
// - `BM_HomeListFirstPaint`: the flat rows built from the sections and the list's first paint
//   (target under 16 ms); `first_ms` is the first fill of the process (the list shown empty before)
//   apart from the repeated ones (`repeat_p50_ms`, `repeat_max_ms`), with its processor time
//   `first_cpu_ms` and page faults `first_minor_faults`. It comes after what the app's start does
//   before the list fills: the faces registered and, with `warm_up:1`, the warm-up the app runs on idle
//   turns once its window has painted (AppWarmUp, with its cost); `warm_up:0` is the first fill without
//   it. Run each alone (first fills are per process).
// - `BM_HomeListScroll`: one frame is a scroll of a third of the view and its repaint;
//   `longest_frame_ms` is the slowest (target under 16 ms), beside `p50_frame_ms` and `p99_frame_ms`.
// - `BM_HomeListHover`: one frame is the pointer moving onto the next row and the repaint it causes
//   (the two rows whose hover changed); `longest_frame_ms` is the slowest (target under 1 ms),
//   `painted_px_per_frame` the height painted per frame on average.
// - `BM_HomeListFillWhileReload`: the home pane over 5,000 note files, from the skeleton of a first
//   load to the filled list painted; `stall_ms` is the event loop's longest stall meanwhile and
//   `idle_stall_ms` the same probe over an idle loop for as long (target: `stall_ms` under 16 ms
//   above `idle_stall_ms`).
//
// Every widget is shown and exposed before it is measured: an offscreen window that has not been
// exposed yet paints nothing.
#include "AppWarmUp.h"
#include "BenchApplication.h"
#include "FirstStepCost.h"
#include "ProfiledStep.h"
#include "StallProbe.h"
#include "StepTimes.h"

#include "foundation/SerialWorker.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notes/MeetingNotesStore.h"
#include "notes/NoteCalendar.h"
#include "support/ManualClock.h"
#include "ui/design/CorvelTypography.h"
#include "ui/window/MeetingNotesHomeList.h"
#include "ui/window/MeetingNotesHomePane.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using namespace corvel;
using corvel::bench::StepTimes;

QApplication& application() {
    return bench::application();
}

// Shows the widget's window and returns once the platform has exposed it.
bool showExposed(QWidget& widget) {
    widget.show();
    QElapsedTimer waited;
    waited.start();
    while (widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) {
        if (waited.elapsed() > 5000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    return true;
}

// Milliseconds per frame, reported as p50, p99 and the longest.
class FrameTimes {
public:
    void add(qint64 nanoseconds) { times_.push_back(static_cast<double>(nanoseconds) / 1e6); }
    void report(benchmark::State& state) {
        if (times_.empty()) {
            return;
        }
        std::sort(times_.begin(), times_.end());
        const auto at = [this](double quantile) {
            return times_[std::min(times_.size() - 1, static_cast<std::size_t>(quantile * times_.size()))];
        };
        state.counters["p50_frame_ms"] = at(0.5);
        state.counters["p99_frame_ms"] = at(0.99);
        state.counters["longest_frame_ms"] = times_.back();
    }

private:
    std::vector<double> times_;
};

// Counts a widget's paint events and the height of what they painted.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget)
        : QObject(&widget) {
        widget.installEventFilter(this);
    }
    long long paints = 0;
    long long paintedHeight = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            paintedHeight += static_cast<QPaintEvent*>(event)->region().boundingRect().height();
        }
        return false;
    }
};

const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

QList<MeetingNoteItem> notes() {
    QList<MeetingNoteItem> items;
    items.reserve(5000);
    for (int index = 0; index < 5000; ++index) {
        MeetingNoteItem item;
        item.url = QUrl::fromLocalFile(QStringLiteral("/notes/%1.md").arg(index));
        item.title = QStringLiteral("Meeting %1 about the quarterly plan").arg(index);
        item.preview = QStringLiteral("We agreed on the next steps for item %1.").arg(index);
        item.duration = 60.0 * (5 + index % 55);
        item.displayDate = kNow.addSecs(-static_cast<qint64>(index) * 200 * 86400 / 5000);
        item.modifiedDate = item.displayDate;
        items.append(item);
    }
    MeetingNotesStore::sortInListOrder(items);
    return items;
}

struct ListFixture {
    UserDefaults defaults;
    ManualClock clock{kNow};
    QList<MeetingNoteItem> items;
    QList<MeetingNoteDay> days;
    std::unique_ptr<MeetingNotesHomeList> list;

    // Shown filled, or shown empty for a first fill to be measured (the list is on screen before the
    // notes have loaded).
    explicit ListFixture(bool filled = true) {
        application();
        // As the app's start does before it builds any window.
        CorvelTypography::ensureRegistered();
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        items = notes();
        days = MeetingNotesStore::groupedDays(items, NoteCalendar::current(), kNow, defaults);
        list = std::make_unique<MeetingNotesHomeList>(defaults, clock);
        list->resize(760, 620);
        if (filled) {
            MeetingNotesHomeListModel::Content content;
            content.notes = items;
            content.days = days;
            list->setContent(content);
        }
        exposed = showExposed(*list);
    }
    bool exposed = false;
};

void BM_HomeGrouping(benchmark::State& state) {
    application();
    UserDefaults defaults;
    const QList<MeetingNoteItem> items = notes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MeetingNotesStore::groupedDays(items, NoteCalendar::current(), kNow, defaults));
    }
    state.counters["notes"] = static_cast<double>(items.size());
}

void BM_HomeListFirstPaint(benchmark::State& state) {
    ListFixture fixture(false);
    const bench::AppWarmUp warmUp(state.range(0) == 1);
    StepTimes times;
    bench::FirstStepCost firstCost;
    bool first = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (first) {
            firstCost.begin();
        }
        {
            const bench::ProfiledStep profiled(first);
            MeetingNotesHomeListModel::Content content;
            content.notes = fixture.items;
            content.days = fixture.days;
            fixture.list->setContent(content);
            fixture.list->doItemsLayout();
            // Into the window's own backing store, as the app paints it (a grab would first allocate
            // a picture of its own).
            fixture.list->repaint();
        }
        if (std::exchange(first, false)) {
            firstCost.end();
        }
        times.add(clock.nsecsElapsed());
    }
    times.reportFirstApart(state);
    firstCost.report(state);
    warmUp.report(state);
}

void BM_HomeListScroll(benchmark::State& state) {
    ListFixture fixture;
    if (!fixture.exposed) {
        state.SkipWithError("the list was never exposed");
        return;
    }
    QScrollBar& bar = *fixture.list->verticalScrollBar();
    FrameTimes times;
    QElapsedTimer frame;
    for (auto _ : state) {
        frame.start();
        const int next = bar.value() + fixture.list->viewport()->height() / 3;
        bar.setValue(next > bar.maximum() ? 0 : next);
        fixture.list->viewport()->repaint();
        times.add(frame.nsecsElapsed());
    }
    times.report(state);
}

void BM_HomeListHover(benchmark::State& state) {
    ListFixture fixture;
    if (!fixture.exposed) {
        state.SkipWithError("the list was never exposed");
        return;
    }
    QWidget& viewport = *fixture.list->viewport();
    PaintCounter counter(viewport);
    FrameTimes times;
    QElapsedTimer frame;
    int y = 0;
    long long frames = 0;
    for (auto _ : state) {
        y = (y + 30) % viewport.height();
        frame.start();
        QMouseEvent move(QEvent::MouseMove, QPointF(200, y), viewport.mapToGlobal(QPointF(200, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&viewport, &move);
        // The repaint the move asked for, as the next turn of the event loop would paint it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        times.add(frame.nsecsElapsed());
        ++frames;
    }
    times.report(state);
    state.counters["paints_per_frame"] = frames > 0 ? static_cast<double>(counter.paints) / frames : 0;
    state.counters["painted_px_per_frame"] =
        frames > 0 ? static_cast<double>(counter.paintedHeight) / frames : 0;
}

const QDateTime kFileNow = QDateTime::currentDateTimeUtc();

// 5,000 note files over the 200 days before now, as a recordings folder holds them.
struct NoteFolder {
    QTemporaryDir folder;
    QString recordings;

    NoteFolder() {
        recordings = folder.path() + QStringLiteral("/Recordings");
        QDir().mkpath(recordings);
        for (int index = 0; index < 5000; ++index) {
            const QDateTime date = kFileNow.addSecs(-static_cast<qint64>(index) * 200 * 86400 / 5000);
            const QString text = QStringLiteral("# Meeting %1 about the quarterly plan\n- Date: %2\n"
                                                "- Duration: %3\n\n## Summary\nWe agreed on the next "
                                                "steps for item %1.\n")
                                     .arg(index)
                                     .arg(date.toString(Qt::ISODate))
                                     .arg(60 * (5 + index % 55));
            QFile out(recordings + QStringLiteral("/meeting-%1.md").arg(index));
            if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
                throw std::runtime_error("cannot write a note file");
            }
        }
    }
};

// A notes model over the folder and the home pane following it, shown before its first load.
struct PaneSetting {
    UserDefaults defaults;
    ManualClock clock{kFileNow};
    SerialWorker noteFiles{QStringLiteral("note-files-bench")};
    std::unique_ptr<MeetingNotesViewModel> notes;
    std::unique_ptr<MeetingNotesHomePane> pane;
    bool exposed = false;

    explicit PaneSetting(const QString& recordings) {
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        MeetingNotesViewModel::Collaborators collaborators(
            MeetingNotesStore(defaults, [recordings] { return recordings; }), noteFiles, defaults, clock);
        notes = std::make_unique<MeetingNotesViewModel>(std::move(collaborators));
        notes->setAutomaticallySelectsLatestNote(false);
        MeetingNotesHomePane::Models models;
        models.notes = notes.get();
        models.defaults = &defaults;
        models.clock = &clock;
        pane = std::make_unique<MeetingNotesHomePane>(models, MeetingNotesHomePane::Actions{});
        pane->resize(760, 620);
        exposed = showExposed(*pane);
    }
};

void BM_HomeListFillWhileReload(benchmark::State& state) {
    application();
    const NoteFolder folder;
    bench::StallProbe probe;
    bench::IdleBaseline idle;
    qsizetype rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PaneSetting setting(folder.recordings);
        if (!setting.exposed) {
            state.SkipWithError("the pane was never exposed");
            break;
        }
        QEventLoop loop;
        QObject::connect(setting.notes.get(), &MeetingNotesViewModel::isLoadingChanged, &loop, [&] {
            if (!setting.notes->isLoading()) {
                // The filled list's paint is posted now; the loop ends after it.
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
            }
        });
        QTimer::singleShot(60000, &loop, [&loop] { loop.exit(1); });
        state.ResumeTiming();
        QElapsedTimer took;
        took.start();
        probe.start();
        setting.notes->reloadNotes();
        const int failed = loop.exec();
        probe.stop();
        state.PauseTiming();
        rows = setting.pane->list()->listModel().rowCount();
        if (failed != 0 || setting.pane->body() != MeetingNotesHomePane::Body::list) {
            state.SkipWithError("the list did not fill");
            break;
        }
        idle.measure(took.elapsed());
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["stall_ms"] = probe.longestMs();
    state.counters["idle_stall_ms"] = idle.longestMs();
}

} // namespace

BENCHMARK(BM_HomeGrouping)->Unit(benchmark::kMillisecond);
// A fixed count: otherwise the library runs the function again with more iterations, and `first_ms`
// would be the first fill of a later, warm run instead of the process's first.
BENCHMARK(BM_HomeListFirstPaint)
    ->ArgName("warm_up")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_HomeListScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeListHover)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeListFillWhileReload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
