// The note pages of a three-hour meeting (10,000 turns), on the offscreen platform with real widgets;
// every step ends with the repaint it causes:
// - `BM_DetailSearchKeystroke`: each keystroke of a six-letter query in the transcript tab's search bar
//   (search, status, repaint), then `BM_DetailNextMatch` each step to the next match: target under
//   16 ms (p50, p99, max in the counters);
// - `BM_PendingLiveUpdate`: the page of a meeting in progress whose transcript grows twice a second
//   under an open search: each update under 4 ms (`update_`), each search refresh the clock lets run
//   under 16 ms (`refresh_`), and the longest event-loop stall beside an idle loop's;
// - `BM_DetailPlayerPublish`: the player publishing its time five times a second within one turn:
//   under 0.5 ms (the clocks and the slider repaint, the transcript does not);
// - `BM_SummaryFlagChange`: a flag change on a 200 KB summary: under 1 ms; `BM_SummaryNewSummary`: a
//   new 20 KB summary cleaned and parsed (`parse_`, target under 2 ms; `parse_no_turns_` the same
//   without the turns its links are checked against) and then shown (`shown_`).
#include "BenchApplication.h"
#include "StallProbe.h"
#include "StepTimes.h"

#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryMarkdownFormatter.h"
#include "detection/pending/PendingMeeting.h"
#include "foundation/UserDefaults.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "notes/MeetingNoteDetail.h"
#include "support/FakeNotePlaybackEngine.h"
#include "support/ManualClock.h"
#include "transcription/RecordingTranscriptModel.h"
#include "ui/detail/MeetingNoteDetailEnvironment.h"
#include "ui/detail/PendingMeetingDetailView.h"
#include "ui/detail/SummaryTabView.h"
#include "ui/detail/TranscriptSearchBar.h"
#include "ui/detail/TranscriptTabView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using corvel::bench::StepTimes;

using namespace corvel;

constexpr int kTurns = 10000;

SpeakerTurn detailTurn(int index) {
    static const QStringList speakers{QStringLiteral("Ayu"), QStringLiteral("Budi"), QStringLiteral("Citra"),
                                      QStringLiteral("Dewi")};
    SpeakerTurn turn;
    turn.speaker = speakers.at(index % speakers.size());
    turn.text = index % 7 == 0 ? QStringLiteral("We move the budget review to Monday and tell the customers.")
                               : QStringLiteral("Agreed, let us write that down for the notes.");
    turn.startTime = index * 1.08;
    turn.endTime = index * 1.08 + 1.0;
    return turn;
}

MeetingNoteDetail longNote() {
    MeetingNoteDetail detail;
    detail.item.workspaceID = QStringLiteral("bench-note");
    detail.item.title = QStringLiteral("Quarterly planning");
    detail.item.hasTimestamps = true;
    detail.item.hasSpeakerTurns = true;
    detail.item.duration = kTurns * 1.08;
    detail.speakerTurns.reserve(kTurns);
    for (int index = 0; index < kTurns; ++index) {
        detail.speakerTurns.append(detailTurn(index));
        detail.transcript += detail.speakerTurns.constLast().speaker + QStringLiteral(": ") +
                             detail.speakerTurns.constLast().text + QLatin1Char('\n');
    }
    return detail;
}

// A summary of about `kilobytes` KB: headed sections of bullets, each with an evidence link.
QString summaryOf(int kilobytes, int variant) {
    QString markdown;
    int line = 0;
    while (markdown.size() < kilobytes * 1024) {
        if (line % 12 == 0) {
            markdown += QStringLiteral("## Topic %1\n").arg(line / 12 + variant);
        }
        markdown += QStringLiteral("- [The team agreed on point %1 of the plan](corvel://transcript?t=%2)\n")
                        .arg(line + variant)
                        .arg((line * 37) % (kTurns - 1) * 1.08 + 0.5);
        ++line;
    }
    return markdown;
}

// A key pressed and released in `widget`, as the keyboard sends it.
void pressKey(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar letter : text) {
        pressKey(widget, Qt::Key_A + (letter.toLower().unicode() - 'a'), QString(letter));
    }
}

// The window's collaborators the note pages use: English texts, a manual clock, fake local audio.
struct DetailRig {
    DetailRig() {
        bench::application();
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        environment.defaults = &defaults;
        environment.clock = &clock;
        environment.localPlaybackEngines = [this] {
            auto engine = std::make_unique<test::FakeNotePlaybackEngine>();
            engine->length = kTurns * 1.08;
            lastEngine = engine.get();
            return engine;
        };
    }
    // Lets the posted work (layout, search passes, table passes) run, then paints what changed.
    static void frame(QWidget& widget) {
        QCoreApplication::processEvents();
        widget.repaint();
    }

    UserDefaults defaults;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc())};
    MeetingNoteDetailEnvironment environment;
    test::FakeNotePlaybackEngine* lastEngine = nullptr;
};

std::unique_ptr<TranscriptTabView> transcriptTab(DetailRig& rig, MeetingNoteAudioPlayer& player,
                                                 const MeetingNoteDetail& detail) {
    auto tab = std::make_unique<TranscriptTabView>(
        detail, player, std::nullopt, [] {}, QList<MeetingNoteDetailTab>{MeetingNoteDetailTab::Transcript},
        MeetingNoteDetailTab::Transcript, [](MeetingNoteDetailTab) {}, std::function<void()>{}, std::nullopt,
        TranscriptSearchState{}, rig.environment);
    tab->resize(900, 700);
    tab->show();
    DetailRig::frame(*tab);
    return tab;
}

void BM_DetailSearchKeystroke(benchmark::State& state) {
    DetailRig rig;
    const MeetingNoteDetail detail = longNote();
    MeetingNoteAudioPlayer player(rig.defaults, rig.clock, rig.environment.localPlaybackEngines);
    std::unique_ptr<TranscriptTabView> tab = transcriptTab(rig, player, detail);
    QLineEdit* field = tab->searchBar()->field();
    const QString query = QStringLiteral("budget");
    StepTimes times;
    qsizetype matches = 0;
    for (auto _ : state) {
        for (const QChar letter : query) {
            QElapsedTimer clock;
            clock.start();
            typeText(field, QString(letter));
            DetailRig::frame(*tab);
            times.add(clock.nsecsElapsed());
        }
        state.PauseTiming();
        matches = tab->search().result.matches.size();
        field->clear();
        DetailRig::frame(*tab);
        state.ResumeTiming();
    }
    times.report(state);
    state.counters["matches"] = static_cast<double>(matches);
}

void BM_DetailNextMatch(benchmark::State& state) {
    DetailRig rig;
    const MeetingNoteDetail detail = longNote();
    MeetingNoteAudioPlayer player(rig.defaults, rig.clock, rig.environment.localPlaybackEngines);
    std::unique_ptr<TranscriptTabView> tab = transcriptTab(rig, player, detail);
    QLineEdit* field = tab->searchBar()->field();
    typeText(field, QStringLiteral("budget"));
    DetailRig::frame(*tab);
    StepTimes times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        pressKey(field, Qt::Key_Return, QStringLiteral("\r"));
        DetailRig::frame(*tab);
        times.add(clock.nsecsElapsed());
    }
    times.report(state);
    state.counters["matches"] = static_cast<double>(tab->search().result.matches.size());
}

void BM_PendingLiveUpdate(benchmark::State& state) {
    DetailRig rig;
    RecordingTranscriptModel transcript(RecordingTranscriptModel::State::streaming());
    PendingMeeting meeting;
    meeting.id = QUuid::createUuid();
    meeting.title = QStringLiteral("Weekly sync");
    meeting.startedAt = rig.clock.now();
    meeting.state = PendingMeetingState::recording;
    PendingMeetingTranscript live;
    for (int index = 0; index < kTurns; ++index) {
        live.speakerTurns.append(detailTurn(index));
        live.transcript += live.speakerTurns.constLast().text + QLatin1Char('\n');
    }
    meeting.transcriptContent = live;
    meeting.transcriptVersion = 1;
    PendingMeetingDetailView page(
        meeting, true, transcript, [] {}, [] {}, [] {}, {}, rig.environment);
    page.resize(900, 700);
    page.show();
    DetailRig::frame(page);
    typeText(page.searchBar()->field(), QStringLiteral("budget"));
    DetailRig::frame(page);

    StepTimes updates;
    StepTimes refreshes;
    bench::StallProbe probe;
    probe.start();
    QElapsedTimer total;
    total.start();
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PendingMeetingTranscript& grown = *meeting.transcriptContent;
        grown.speakerTurns.append(detailTurn(kTurns + step++));
        grown.transcript += grown.speakerTurns.constLast().text + QLatin1Char('\n');
        ++meeting.transcriptVersion;
        page.setMeeting(meeting);
        DetailRig::frame(page);
        updates.add(clock.nsecsElapsed());

        // Half a second later: the search catches up with the grown transcript when its wait ends.
        clock.restart();
        rig.clock.advance(0.5);
        DetailRig::frame(page);
        refreshes.add(clock.nsecsElapsed());
        QCoreApplication::processEvents();
    }
    probe.stop();
    const qint64 elapsed = total.elapsed();
    bench::IdleBaseline idle;
    idle.measure(std::min<qint64>(elapsed, 2000));
    updates.report(state, "update_");
    refreshes.report(state, "refresh_");
    state.counters["stall_ms"] = probe.longestMs();
    state.counters["idle_stall_ms"] = idle.longestMs();
    state.counters["matches"] = static_cast<double>(page.search().result.matches.size());
}

void BM_DetailPlayerPublish(benchmark::State& state) {
    DetailRig rig;
    const MeetingNoteDetail detail = longNote();
    MeetingNoteAudioPlayer player(rig.defaults, rig.clock, rig.environment.localPlaybackEngines);
    std::unique_ptr<TranscriptTabView> tab = transcriptTab(rig, player, detail);
    QTemporaryDir folder;
    const QString audio = folder.filePath(QStringLiteral("meeting.wav"));
    QFile(audio).open(QIODevice::WriteOnly);
    player.load(audio);
    player.seek(5000 * 1.08);
    DetailRig::frame(*tab);
    StepTimes times;
    double time = 5000 * 1.08;
    for (auto _ : state) {
        // Five publishes a second, all within one turn: the highlight stays where it is.
        time += 0.2;
        if (time > 5000 * 1.08 + 0.8) {
            time = 5000 * 1.08;
        }
        QElapsedTimer clock;
        clock.start();
        player.seek(time);
        QCoreApplication::processEvents();
        times.add(clock.nsecsElapsed());
    }
    times.report(state);
    state.counters["active_turn"] = static_cast<double>(tab->activeTurnIndex().value_or(-1));
}

SummaryTabView::Inputs summaryInputs(const QString& summary) {
    SummaryTabView::Inputs inputs;
    inputs.documentID = QStringLiteral("workspace:bench-note");
    inputs.summary = summary;
    const MeetingNoteDetail detail = longNote();
    inputs.speakerTurns = detail.speakerTurns;
    inputs.duration = detail.item.duration;
    inputs.hasAIEnhancement = true;
    inputs.onRetrySummary = [] {};
    inputs.onOpenEvidenceLink = [](const SummaryEvidenceTarget&) {};
    inputs.onReadTranscript = [] {};
    return inputs;
}

void BM_SummaryFlagChange(benchmark::State& state) {
    DetailRig rig;
    SummaryTabView::Inputs inputs = summaryInputs(summaryOf(200, 0));
    SummaryTabView tab(inputs, rig.environment);
    tab.resize(900, 700);
    tab.show();
    DetailRig::frame(tab);
    StepTimes times;
    for (auto _ : state) {
        inputs.isRetryingSummary = !inputs.isRetryingSummary;
        inputs.summaryGenerating = !inputs.summaryGenerating;
        QElapsedTimer clock;
        clock.start();
        tab.setInputs(inputs);
        times.add(clock.nsecsElapsed());
        DetailRig::frame(tab);
    }
    times.report(state);
    state.counters["blocks"] = static_cast<double>(tab.blocks().size());
}

void BM_SummaryNewSummary(benchmark::State& state) {
    DetailRig rig;
    SummaryTabView::Inputs inputs = summaryInputs(summaryOf(20, 0));
    SummaryTabView tab(inputs, rig.environment);
    tab.resize(900, 700);
    tab.show();
    DetailRig::frame(tab);
    StepTimes parse;
    StepTimes parseWithoutTurns;
    StepTimes shown;
    int variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        inputs.summary = summaryOf(20, ++variant);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const QList<SummaryContentBlock> blocks = SummaryMarkdownFormatter::parseBlocks(
            SummaryEvidenceLink::sanitizeMarkdown(*inputs.summary, inputs.speakerTurns, inputs.duration));
        parse.add(clock.nsecsElapsed());
        benchmark::DoNotOptimize(blocks);
        // The same without turns to check the links against: what the note's length alone costs.
        clock.restart();
        const QList<SummaryContentBlock> unchecked = SummaryMarkdownFormatter::parseBlocks(
            SummaryEvidenceLink::sanitizeMarkdown(*inputs.summary, {}, inputs.duration));
        parseWithoutTurns.add(clock.nsecsElapsed());
        benchmark::DoNotOptimize(unchecked);
        clock.restart();
        tab.setInputs(inputs);
        DetailRig::frame(tab);
        shown.add(clock.nsecsElapsed());
    }
    parse.report(state, "parse_");
    parseWithoutTurns.report(state, "parse_no_turns_");
    shown.report(state, "shown_");
}

} // namespace

BENCHMARK(BM_DetailSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DetailNextMatch)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PendingLiveUpdate)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_DetailPlayerPublish)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_SummaryFlagChange)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_SummaryNewSummary)->Unit(benchmark::kMillisecond)->Iterations(30);
