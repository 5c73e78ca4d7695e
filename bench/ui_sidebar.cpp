// The notes window's sidebar, global search panel and notice inbox on the main thread, offscreen:
//
// - `BM_SidebarFirstPaint`: 5,000 notes, 50 groups and 10 pending meetings, from construction inside a
//   window on screen to the first paint (`first_paint_ms`, the slowest, target under 16 ms); `first_ms`
//   is the process's first apart from the repeated ones (`repeat_p50_ms`, `repeat_max_ms`), with its
//   processor time `first_cpu_ms` and page faults `first_minor_faults`. It comes after what the app's
//   start does before any page opens: the faces registered and, with `warm_up:1`, the warm-up the app
//   runs on idle turns once its window has painted (AppWarmUp, with its cost); `warm_up:0` is the first
//   paint without it. Run each alone (first paints are per process).
// - `BM_SidebarNoteAdded` / `BM_SidebarNoteRenamed`: a list of 5,000 notes gains one note (or one
//   note's title changes); `update_ms` is the sidebar taking the new list, `frame_ms` the same with
//   the repaint it causes (target: update under 5 ms, plus the repaint).
// - `BM_SidebarExpandGroup`: a group of 1,000 notes opened and closed again; `longest_frame_ms` is the
//   slowest toggle with its repaint (target under 16 ms).
// - `BM_SearchTyping`: typing a six-letter query one letter per 30 ms frame into the panel over 5,000
//   notes of about 50 KB of indexed text each; `typing_stall_ms` is the longest stall of the main
//   thread from the first letter to the last answer (target: no more than 16 ms above
//   `idle_longest_stall_ms`, the same probe over the idle loop).
// - `BM_SearchAnswer/<notes>/<query>`: from a query set to its answer shown, at 500, 1,000 and 5,000
//   notes (`answer_ms`): one letter (target under 5 ms) and a rare two-word query (target under
//   200 ms at 1,000 notes).
// - `BM_InboxOpen`: the bell's popup with 30 notices, from the press to its first paint
//   (`open_ms`, target under 16 ms).
#include "AppWarmUp.h"
#include "BenchApplication.h"
#include "FirstStepCost.h"
#include "ProfiledStep.h"
#include "PumpUntil.h"
#include "StallProbe.h"
#include "StepTimes.h"

#include "detection/pending/PendingMeeting.h"
#include "foundation/UserDefaults.h"
#include "notes/MeetingNoteGroup.h"
#include "notes/MeetingNoteItem.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"
#include "ui/design/CorvelTypography.h"
#include "ui/sidebar/MeetingNotesGlobalSearchPanel.h"
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"
#include "ui/sidebar/SidebarIconButton.h"
#include "ui/sidebar/SidebarLibraryList.h"
#include "ui/sidebar/SidebarLibraryModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using namespace corvel;

constexpr int kGroupCount = 50;
constexpr int kPendingCount = 10;

using corvel::bench::pumpUntil;
using corvel::bench::StepTimes;

double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// `count` workspace notes, a day apart, the first `grouped` of them filed in group 0 and the rest
// spread over the other groups.
QList<MeetingNoteItem> libraryNotes(int count, int grouped = 0) {
    QList<MeetingNoteItem> notes;
    notes.reserve(count);
    const QDateTime first = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    for (int index = 0; index < count; ++index) {
        MeetingNoteItem note;
        note.title = QStringLiteral("Weekly planning with the product team %1").arg(index);
        note.workspaceID = QStringLiteral("bench-%1").arg(index);
        note.displayDate = first.addSecs(-3600LL * index);
        note.duration = 1800;
        note.preview = QStringLiteral("We agreed on the next steps.");
        note.groupID = QStringLiteral("g%1").arg(index < grouped ? 0 : 1 + index % (kGroupCount - 1));
        notes.append(note);
    }
    return notes;
}

QList<MeetingNoteGroup> libraryGroups() {
    QList<MeetingNoteGroup> groups;
    for (int index = 0; index < kGroupCount; ++index) {
        groups.append(
            MeetingNoteGroup{QStringLiteral("g%1").arg(index), QStringLiteral("Team %1").arg(index), index});
    }
    return groups;
}

QList<PendingMeeting> pendingMeetings() {
    QList<PendingMeeting> meetings;
    for (int index = 0; index < kPendingCount; ++index) {
        PendingMeeting meeting;
        meeting.id = QUuid::createUuid();
        meeting.startedAt = QDateTime::currentDateTimeUtc().addSecs(-600LL * index);
        meeting.title = QStringLiteral("Meeting in progress %1").arg(index);
        meeting.state = index == 0 ? PendingMeetingState::recording : PendingMeetingState::awaitingServerNote;
        meetings.append(meeting);
    }
    return meetings;
}

// What a sidebar needs around it: the app language and a notice centre.
class SidebarBench {
public:
    SidebarBench() {
        corvel::bench::application();
        // As the app's start does before it builds any window: the design system's faces registered
        // (and the font database with them).
        CorvelTypography::ensureRegistered();
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        notices_.attachInbox(QStringLiteral("bench-owner"));
    }

    std::unique_ptr<MeetingNotesNavigationSidebar> make(QWidget* window = nullptr) {
        MeetingNotesNavigationSidebar::Environment environment;
        environment.defaults = &defaults_;
        environment.noticeCenter = &notices_;
        return std::make_unique<MeetingNotesNavigationSidebar>(environment, window);
    }

    // A sidebar over the full library, shown and painted once.
    std::unique_ptr<MeetingNotesNavigationSidebar> openFull(const QList<MeetingNoteItem>& notes) {
        std::unique_ptr<MeetingNotesNavigationSidebar> sidebar = make();
        fill(*sidebar, notes);
        sidebar->grab();
        return sidebar;
    }

    static void fill(MeetingNotesNavigationSidebar& sidebar, const QList<MeetingNoteItem>& notes) {
        sidebar.setGroups(libraryGroups(), true);
        sidebar.setNotes(notes);
        sidebar.setPendingMeetings(pendingMeetings());
        sidebar.resize(260, 900);
        sidebar.show();
    }

    UserDefaults& defaults() { return defaults_; }
    AppNoticeCenter& notices() { return notices_; }

private:
    UserDefaults defaults_;
    AppNoticeCenter notices_;
};

void BM_SidebarFirstPaint(benchmark::State& state) {
    SidebarBench bench;
    // The notes window the sidebar is built in: on screen (exposed) before, as the app's window is when
    // its sidebar first paints into it.
    QWidget window;
    window.resize(260, 900);
    window.show();
    pumpUntil([&window] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); });
    QCoreApplication::processEvents();
    const bench::AppWarmUp warmUp(state.range(0) == 1);
    const QList<MeetingNoteItem> notes = libraryNotes(5000);
    double longest = 0;
    StepTimes times;
    bench::FirstStepCost firstCost;
    bool first = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<MeetingNotesNavigationSidebar> sidebar;
        {
            if (first) {
                firstCost.begin();
            }
            const bench::ProfiledStep profiled(first);
            sidebar = bench.make(&window);
            SidebarBench::fill(*sidebar, notes);
            sidebar->repaint();
        }
        if (std::exchange(first, false)) {
            firstCost.end();
        }
        times.add(timer.nsecsElapsed());
        longest = std::max(longest, elapsedMs(timer));
        state.PauseTiming();
        sidebar.reset();
        state.ResumeTiming();
    }
    state.counters["first_paint_ms"] = longest;
    times.reportFirstApart(state);
    firstCost.report(state);
    warmUp.report(state);
}

// One list change measured alone and with its repaint: `change(i)` gives the list of step i.
template <typename Change>
void measureListChange(benchmark::State& state, Change change) {
    SidebarBench bench;
    const QList<MeetingNoteItem> notes = libraryNotes(5000);
    std::unique_ptr<MeetingNotesNavigationSidebar> sidebar = bench.openFull(notes);
    double longestUpdate = 0;
    double longestFrame = 0;
    double totalUpdate = 0;
    int step = 0;
    for (auto _ : state) {
        const QList<MeetingNoteItem> changed = change(notes, step++);
        QElapsedTimer timer;
        timer.start();
        sidebar->setNotes(changed);
        const double update = elapsedMs(timer);
        sidebar->repaint();
        const double frame = elapsedMs(timer);
        longestUpdate = std::max(longestUpdate, update);
        longestFrame = std::max(longestFrame, frame);
        totalUpdate += update;
        state.PauseTiming();
        sidebar->setNotes(notes);
        state.ResumeTiming();
    }
    state.counters["update_ms"] = step > 0 ? totalUpdate / step : 0;
    state.counters["longest_update_ms"] = longestUpdate;
    state.counters["longest_frame_ms"] = longestFrame;
}

void BM_SidebarNoteAdded(benchmark::State& state) {
    measureListChange(state, [](const QList<MeetingNoteItem>& notes, int step) {
        QList<MeetingNoteItem> added = notes;
        MeetingNoteItem note = notes.first();
        note.workspaceID = QStringLiteral("bench-new-%1").arg(step);
        note.title = QStringLiteral("Just recorded");
        note.displayDate = note.displayDate.addSecs(60);
        added.prepend(note);
        return added;
    });
}

void BM_SidebarNoteRenamed(benchmark::State& state) {
    measureListChange(state, [](const QList<MeetingNoteItem>& notes, int step) {
        QList<MeetingNoteItem> renamed = notes;
        renamed[step % 10].title = QStringLiteral("Renamed %1").arg(step);
        return renamed;
    });
}

void BM_SidebarExpandGroup(benchmark::State& state) {
    SidebarBench bench;
    std::unique_ptr<MeetingNotesNavigationSidebar> sidebar = bench.openFull(libraryNotes(5000, 1000));
    SidebarLibraryList* list = sidebar->library();
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Q_EMIT list->groupToggled(QStringLiteral("g0"));
        sidebar->repaint();
        longest = std::max(longest, elapsedMs(timer));
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["rows"] = static_cast<double>(sidebar->libraryModel()->rowCount());
}

// About 50 KB of a meeting's words, different for every note; `rare` words occur in one note only.
QString indexedText(int note) {
    QString text;
    text.reserve(52000);
    text += QStringLiteral("Weekly planning %1\n").arg(note);
    for (int turn = 0; turn < 560; ++turn) {
        text += QStringLiteral("Speaker %1: we went through item %2 of meeting %3 and agreed on the next "
                               "steps.\n")
                    .arg(turn % 5)
                    .arg(turn)
                    .arg(note);
    }
    if (note == 777) {
        text += QStringLiteral("The zanzibar quokka plan was approved.\n");
    }
    return text;
}

// The panel over `count` notes with their indexed text, shown.
class SearchBench {
public:
    explicit SearchBench(int count) {
        corvel::bench::application();
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        notes_ = libraryNotes(count);
        for (int index = 0; index < count; ++index) {
            index_.insert(notes_.at(index).id(), indexedText(index));
        }
        panel_ = std::make_unique<MeetingNotesGlobalSearchPanel>(defaults_, pool_);
        panel_->setNotes(notes_, index_);
        panel_->show();
        panel_->grab();
    }
    ~SearchBench() {
        panel_.reset();
        pool_.waitForDone();
    }
    SearchBench(const SearchBench&) = delete;
    SearchBench& operator=(const SearchBench&) = delete;

    MeetingNotesGlobalSearchPanel& panel() { return *panel_; }

    // Sets the query and waits for its answer to be shown and painted; false when none came.
    bool answer(const QString& query) {
        panel_->field()->setText(query);
        if (!pumpUntil([&] { return panel_->answeredQuery() == query; })) {
            return false;
        }
        settle();
        return true;
    }

    // Runs what the answer left queued: the deletion of the old rows, the repaint.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

private:
    UserDefaults defaults_;
    QThreadPool pool_;
    QList<MeetingNoteItem> notes_;
    QHash<QString, QString> index_;
    std::unique_ptr<MeetingNotesGlobalSearchPanel> panel_;
};

void BM_SearchTyping(benchmark::State& state) {
    SearchBench bench(5000);
    const QString query = QStringLiteral("agreed");
    bench::IdleBaseline idle;
    double longest = 0;
    double longestTyping = 0;
    for (auto _ : state) {
        bench.answer(QString());
        QElapsedTimer typing;
        typing.start();
        bench::StallProbe probe;
        probe.start();
        for (qsizetype letters = 1; letters <= query.size(); ++letters) {
            bench.panel().field()->setText(query.left(letters));
            QEventLoop frame;
            QTimer::singleShot(30, Qt::PreciseTimer, &frame, &QEventLoop::quit);
            frame.exec();
        }
        if (!pumpUntil([&] { return bench.panel().answeredQuery() == query; })) {
            state.SkipWithError("the query was never answered");
            return;
        }
        probe.stop();
        longest = std::max(longest, probe.longestMs());
        longestTyping = std::max(longestTyping, elapsedMs(typing));
        state.PauseTiming();
        idle.measure(typing.elapsed());
        state.ResumeTiming();
    }
    state.counters["typing_stall_ms"] = longest;
    state.counters["typing_to_answer_ms"] = longestTyping;
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
}

void BM_SearchAnswer(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QString query = state.range(1) == 0 ? QStringLiteral("w") : QStringLiteral("zanzibar quokka");
    SearchBench bench(count);
    double longest = 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.answer(QString());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!bench.answer(query)) {
            state.SkipWithError("the query was never answered");
            return;
        }
        const double answered = elapsedMs(timer);
        longest = std::max(longest, answered);
        total += answered;
        ++runs;
    }
    state.counters["answer_ms"] = runs > 0 ? total / runs : 0;
    state.counters["longest_answer_ms"] = longest;
    state.counters["results"] = static_cast<double>(bench.panel().listedNotes().size());
}

void BM_InboxOpen(benchmark::State& state) {
    SidebarBench bench;
    for (int index = 0; index < AppNoticeCenter::kDefaultInboxLimit; ++index) {
        AppNotice notice;
        notice.id = QUuid::createUuid();
        notice.deduplicationKey = QStringLiteral("bench-%1").arg(index);
        notice.category = index % 3 == 0 ? AppNoticeCategory::recordingFailure : AppNoticeCategory::noteReady;
        notice.title = QStringLiteral("Your note is ready %1").arg(index);
        notice.message = QStringLiteral("Weekly planning with the product team is ready to read.");
        notice.createdAt = QDateTime::currentDateTimeUtc().addSecs(-600LL * index);
        if (notice.category == AppNoticeCategory::noteReady) {
            notice.noteID = QStringLiteral("bench-%1").arg(index);
        }
        bench.notices().publishToInbox(notice);
    }
    std::unique_ptr<MeetingNotesNavigationSidebar> sidebar = bench.openFull(libraryNotes(50));
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        sidebar->setNotificationInboxPresented(true);
        QWidget* popup = sidebar->inboxPopup();
        if (popup == nullptr) {
            state.SkipWithError("the inbox did not open");
            return;
        }
        popup->grab();
        longest = std::max(longest, elapsedMs(timer));
        state.PauseTiming();
        sidebar->setNotificationInboxPresented(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["open_ms"] = longest;
}

} // namespace

BENCHMARK(BM_SidebarFirstPaint)
    ->ArgName("warm_up")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_SidebarNoteAdded)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SidebarNoteRenamed)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SidebarExpandGroup)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchTyping)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchAnswer)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{500, 1000, 5000}, {0, 1}})
    ->ArgNames({"notes", "rare"})
    ->Iterations(10);
BENCHMARK(BM_InboxOpen)->Unit(benchmark::kMillisecond)->Iterations(20);
