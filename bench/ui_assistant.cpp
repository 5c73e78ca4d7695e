// The assistant panel beside a meeting with 200 saved runs, on the offscreen platform with real
// widgets; every step runs on the event loop until it is idle and ends with a repaint:
// - a 20 KB answer arriving as 400 deltas (20 a second for 20 s): under 16 ms of main-thread work per
//   delta, and no row widget made again for the 200 unchanged runs ("rows_remade");
// - five streaming cards redrawn at one half-second tick of the panel's clock: under 16 ms;
// - opening the 200-run panel: no main-thread turn over 16 ms while its rows are made (the time until
//   every row is made is beside it, "built_"; the process's first opening, which also loads fonts and
//   styles, apart as "first_in_process_ms");
// - scrolling it by pages, a keystroke in a 50 KB draft: under 16 ms each;
// - ordering 1,000 history entries: under 1 ms.
// p50, p99 and max are in the counters, with the longest event-loop stall beside an idle loop's, and
// beside the streaming figures how many cards were in view ("cards_in_view").
#include "BenchApplication.h"
#include "StallProbe.h"
#include "StepTimes.h"
#include "support/IgnoredAssistantActions.h"

#include "foundation/UserDefaults.h"
#include "prompts/NuvraSkillStore.h"
#include "support/ManualClock.h"
#include "ui/assistant/AssistantHistoryEntry.h"
#include "ui/assistant/AssistantSidecarContentView.h"
#include "ui/assistant/PendingAssistantActions.h"
#include "ui/assistant/PendingAssistantSidecarView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using corvel::bench::StepTimes;

using namespace corvel;

const QDateTime kStart = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

ReusablePromptRun savedRun(int index) {
    ReusablePromptRun run;
    run.id = QUuid::createUuidV5(QUuid(), QString::number(index));
    run.kind = index % 3 == 0 ? NuvraRunKind::ReusablePrompt : NuvraRunKind::Question;
    run.promptTitle = index % 3 == 0 ? QStringLiteral("Catch me up") : QStringLiteral("Question");
    run.prompt = QStringLiteral("What did we decide about item %1?").arg(index);
    run.result =
        QStringLiteral("- We agreed to **ship on Friday**.\n- Ann checks QA first.\n\nThe budget review "
                       "moves to next week, after the customers hear about the launch.");
    run.createdAt = kStart.addSecs(index * 30);
    run.submissionSequence = static_cast<quint64>(index);
    return run;
}

PendingNuvraRequest streamingRequest(int index, const QString& partial) {
    PendingNuvraRequest request;
    request.id = QUuid::createUuidV5(QUuid(), QStringLiteral("request-%1").arg(index));
    request.promptTitle = QStringLiteral("Question");
    request.prompt = QStringLiteral("Summarise decision %1 in detail").arg(index);
    request.isQuestion = true;
    request.submittedAt = kStart.addSecs(7200 + index);
    request.submissionSequence = static_cast<quint64>(1000 + index);
    request.partialResponse = partial;
    request.phase = PendingNuvraPhase::streaming();
    return request;
}

// Runs the event loop until everything posted so far, and what that posts, has been handled.
void runUntilIdle() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
    loop.exec();
}

struct Panel {
    explicit Panel(int runs, int width = 380, int height = 760) {
        bench::application();
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        const QString file = folder.filePath(QStringLiteral("nuvra-skills.json"));
        skills = std::make_unique<NuvraSkillStore>(
            defaults, [file] { return file; }, [this] { return clock.now(); },
            [] { return std::optional<QString>(); });
        meeting.id = QUuid::createUuidV5(QUuid(), QStringLiteral("meeting"));
        meeting.state = PendingMeetingState::recording;
        meeting.transcriptContent = PendingMeetingTranscript{QStringLiteral("Ann: we ship Friday"), {}, {}};
        for (int index = 0; index < runs; ++index) {
            meeting.promptRuns.append(savedRun(index));
        }
        view = std::make_unique<PendingAssistantSidecarView>(
            meeting, true, AssistantMessageAllowance::remaining(12, 50), std::nullopt, *skills, actions,
            AssistantPanelServices{&defaults, &clock, nullptr, nullptr, nullptr});
        view->resize(width, height);
        view->show();
        frame();
        // A long history is made over several turns; every benchmark starts from the whole of it.
        while (content().unbuiltRowCount() > 0) {
            frame();
        }
    }
    void frame() const {
        runUntilIdle();
        view->repaint();
    }
    AssistantSidecarContentView& content() const { return view->content(); }

    UserDefaults defaults;
    ManualClock clock{kStart.addSecs(7300)};
    QTemporaryDir folder;
    std::unique_ptr<NuvraSkillStore> skills;
    test::IgnoredAssistantActions actions;
    PendingMeeting meeting;
    std::unique_ptr<PendingAssistantSidecarView> view;
};

// The run rows whose widget is no longer the one first made for them.
int remadeRows(const Panel& panel, const QHash<QString, QWidget*>& first) {
    int remade = 0;
    for (auto row = first.begin(); row != first.end(); ++row) {
        remade += panel.content().historyRow(row.key()) != row.value() ? 1 : 0;
    }
    return remade;
}

// How many of the requests' cards the reader can see: a card out of view skips its ticks, so the
// figures of a streaming card mean something only while it is in view.
int cardsInView(const Panel& panel) {
    int shown = 0;
    for (const PendingNuvraRequest& request : panel.meeting.nuvraRequests) {
        const QWidget* card = panel.content().historyRow(QStringLiteral("request-") +
                                                         request.id.toString(QUuid::WithoutBraces).toUpper());
        shown += card != nullptr && !card->visibleRegion().isEmpty() ? 1 : 0;
    }
    return shown;
}

QHash<QString, QWidget*> runRows(const Panel& panel) {
    QHash<QString, QWidget*> rows;
    for (const ReusablePromptRun& run : panel.meeting.promptRuns) {
        const QString key = QStringLiteral("run-") + run.id.toString(QUuid::WithoutBraces).toUpper();
        rows.insert(key, panel.content().historyRow(key));
    }
    return rows;
}

void BM_AssistantStreamingDelta(benchmark::State& state) {
    Panel panel(200);
    const QHash<QString, QWidget*> first = runRows(panel);
    const QString chunk = QStringLiteral("The launch moves a week; Ann tells the customers. ");
    QString answer;
    StepTimes times;
    bench::StallProbe probe;
    probe.start();
    QElapsedTimer total;
    total.start();
    for (auto _ : state) {
        if (answer.size() >= 20 * 1024) {
            answer.clear();
        }
        answer += chunk;
        panel.meeting.nuvraRequests = {streamingRequest(0, answer)};
        QElapsedTimer clock;
        clock.start();
        // The delta arrives as the model's change signal would deliver it: on the event loop.
        QTimer::singleShot(0, panel.view.get(), [&panel] { panel.view->setMeeting(panel.meeting); });
        panel.frame();
        times.add(clock.nsecsElapsed());
    }
    probe.stop();
    bench::IdleBaseline idle;
    idle.measure(std::min<qint64>(total.elapsed(), 2000));
    times.report(state);
    state.counters["rows_remade"] = remadeRows(panel, first);
    state.counters["cards_in_view"] = cardsInView(panel);
    state.counters["stall_ms"] = probe.longestMs();
    state.counters["idle_stall_ms"] = idle.longestMs();
}

void BM_AssistantFiveCardsTick(benchmark::State& state) {
    Panel panel(20);
    QList<PendingNuvraRequest> requests;
    for (int index = 0; index < 5; ++index) {
        requests.append(
            streamingRequest(index, QStringLiteral("Partial answer with **some** words. ").repeated(50)));
    }
    panel.meeting.nuvraRequests = requests;
    panel.view->setMeeting(panel.meeting);
    panel.frame();
    StepTimes times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        panel.clock.advance(0.5);
        panel.frame();
        times.add(clock.nsecsElapsed());
    }
    times.report(state);
    state.counters["cards_in_view"] = cardsInView(panel);
}

// The longest main-thread turn while a 200-run panel opens, and the time until all its rows are made.
// The probe's timer takes its turns between the panel's, so its longest gap is the longest turn of the
// opening, the panel's construction included.
std::pair<qint64, qint64> openPanel() {
    bench::StallProbe probe;
    QElapsedTimer clock;
    probe.start();
    clock.start();
    Panel panel(200);
    const qint64 built = clock.nsecsElapsed();
    probe.stop();
    return {static_cast<qint64>(probe.longestMs() * 1e6), built};
}

void BM_AssistantOpen(benchmark::State& state) {
    // The probe's timer needs the application, which the first panel would make only after it started.
    bench::application();
    // The first text views of a process load fonts and styles once; in the app the window and the
    // note's summary have done that before any panel opens. Reported apart, not in the figures.
    const qint64 firstTurn = openPanel().first;
    StepTimes turns;
    StepTimes built;
    for (auto _ : state) {
        const auto [turn, allBuilt] = openPanel();
        turns.add(turn);
        built.add(allBuilt);
    }
    turns.report(state);
    built.report(state, "built_");
    state.counters["first_in_process_ms"] = static_cast<double>(firstTurn) / 1e6;
}

void BM_AssistantScroll(benchmark::State& state) {
    Panel panel(200);
    QScrollBar* bar = panel.content().historyScrollArea()->verticalScrollBar();
    bar->setValue(0);
    panel.frame();
    StepTimes times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (bar->value() >= bar->maximum()) {
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
        } else {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        }
        panel.frame();
        times.add(clock.nsecsElapsed());
    }
    times.report(state);
}

void BM_AssistantKeystrokeInLongDraft(benchmark::State& state) {
    Panel panel(200);
    QTextEdit* composer = panel.content().composer();
    const QString sentence = QStringLiteral("Please also check whether the launch date still holds. ");
    QString draft;
    while (draft.size() < 50 * 1024) {
        draft += sentence;
    }
    panel.meeting.assistantDraft = draft;
    panel.view->setMeeting(panel.meeting);
    composer->setFocus();
    composer->moveCursor(QTextCursor::End);
    panel.frame();
    StepTimes times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(composer, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(composer, &release);
        panel.frame();
        times.add(clock.nsecsElapsed());
    }
    times.report(state);
}

void BM_AssistantOrdering(benchmark::State& state) {
    QList<ReusablePromptRun> runs;
    QList<APINoteChatTurn> chat;
    QList<PendingNuvraRequest> requests;
    for (int index = 0; index < 1000; ++index) {
        switch (index % 4) {
        case 0: {
            APINoteChatTurn turn;
            turn.id = QString::number(index);
            turn.role = index % 8 == 0 ? APINoteChatTurn::Role::user : APINoteChatTurn::Role::assistant;
            turn.content = QStringLiteral("turn");
            turn.createdAt = kStart.addSecs((index * 7919) % 1000);
            chat.append(turn);
            break;
        }
        case 3:
            requests.append(streamingRequest(index, {}));
            break;
        default: {
            ReusablePromptRun run = savedRun(index);
            run.kind = NuvraRunKind::ReusablePrompt;
            // Every fifth run was saved without a number and sits by its time alone.
            if (index % 5 == 0) {
                run.submissionSequence.reset();
            }
            runs.append(run);
            break;
        }
        }
    }
    const std::optional<QList<APINoteChatTurn>> presentChat = chat;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AssistantHistoryEntry::ordered(runs, presentChat, requests));
    }
}

} // namespace

BENCHMARK(BM_AssistantStreamingDelta)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_AssistantFiveCardsTick)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_AssistantOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AssistantScroll)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_AssistantKeystrokeInLongDraft)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_AssistantOrdering)->Unit(benchmark::kMicrosecond);
