// Large and hostile notes opened in the notes window, offscreen, signed out (local note files). For
// each case, `open_stall_ms` is the longest the main thread could not answer (the largest gap between
// two turns of a 1 ms timer) from the click that opens the note until a second after its page shows;
// `tabs_stall_ms` the same over switching to the other tab and back; `scroll_stall_ms` over scrolling
// every scroll area shown to its end, a page at a time, with a repaint after each step;
// `resize_stall_ms` over making the window narrower and then wide again. Target: 50 ms for each, on a
// quiet machine. `idle_longest_stall_ms` is the probe over the idle loop for as long.
//
// The cases: a summary of one 5 MB paragraph; a 5 MB transcript without speaker turns; 100,000
// speaker turns; a summary of 50,000 `*` and `[`; a summary quoted 10,000 levels deep; a plain 1 MB
// note without sections; a 2 MB Markdown summary (headings, lists, marks, links) as the service writes
// them; a title of 10,000 characters; a speaker turn of 50,000 `*` and `[` between two short ones (its
// transcript shows first when the tabs are switched).
//
// `BM_SettingsFileLoad` reads a settings file of the largest size accepted (`load_ms`).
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
#include "ui/window/MeetingNotesView.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace corvel;

using corvel::bench::pumpUntil;

// Sizes are compared with QString::size(), which counts UTF-16 units; the generators write plain
// ASCII, so the same number of bytes reaches the UTF-8 note file.
constexpr qsizetype kMegabyte = 1024 * 1024;
// The largest settings file read at start.
constexpr qsizetype kSettingsLimit = 512 * 1024;

// Cycles through ten words until the text reaches the asked size, so it can run past it by up to
// nine characters: the longest word has nine, plus its separator. Without `lines` the result is
// one paragraph however long it is.
QString words(qsizetype bytes, bool lines) {
    static const QStringList vocabulary = {QStringLiteral("roadmap"),  QStringLiteral("budget"),
                                           QStringLiteral("the"),      QStringLiteral("we"),
                                           QStringLiteral("agreed"),   QStringLiteral("release"),
                                           QStringLiteral("customer"), QStringLiteral("follow-up"),
                                           QStringLiteral("on"),       QStringLiteral("Tuesday")};
    QString text;
    text.reserve(bytes + 16);
    int index = 0;
    while (text.size() < bytes) {
        text += vocabulary[index % vocabulary.size()];
        ++index;
        // The index has already moved on, so the break follows the 14th, 28th, 42nd word. Ten
        // words against lines of fourteen shift the start: the first line begins with "roadmap",
        // the second with "agreed".
        text += lines && index % 14 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return text;
}

// Adds whole sections until the size is reached, so the last one is never cut off and the text
// ends somewhat over the size. One arg() call fills all the %1 marks of a section with its number.
QString markdownSummary(qsizetype bytes) {
    QString text;
    text.reserve(bytes + 256);
    for (int section = 0; text.size() < bytes; ++section) {
        text += QStringLiteral("### Topic %1\n\nWe went through **item %1** with *the team* and the "
                               "[notes](https://example.com/%1), then `code %1` and ~~old~~ plans.\n\n"
                               "- first point of %1 with **bold** text\n  - nested point with a [link](#%1)\n"
                               "- [ ] open task %1\n- [x] done task %1\n1. numbered %1\n\n> a quote of "
                               "%1\n\n")
                    .arg(section);
    }
    return text;
}

// Three pieces repeat, "*[", "**" and "[", giving five characters for every three counts. The
// brackets are never closed, so no link completes.
QString stars(int count) {
    QString text;
    for (int index = 0; index < count; ++index) {
        text += index % 3 == 0 ? QStringLiteral("*[")
                               : (index % 3 == 1 ? QStringLiteral("**") : QStringLiteral("["));
    }
    return text;
}

// Turns start four seconds apart and rotate through speakers 0 to 3. Turn 900 starts at second
// 3600 and reads 01:00:00. Two is the least width of a field, not the greatest: with 100,000 turns
// the last one reads 111:06:36.
QString turns(int count) {
    QString text;
    text.reserve(count * 64);
    for (int turn = 0; turn < count; ++turn) {
        const int second = turn * 4;
        text += QStringLiteral("- [%1:%2:%3] Speaker %4: We went through item %5 and agreed on it.\n")
                    .arg(second / 3600, 2, 10, QLatin1Char('0'))
                    .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(second % 60, 2, 10, QLatin1Char('0'))
                    .arg(turn % 4)
                    .arg(turn);
    }
    return text;
}

struct NoteCase {
    const char* name;
    QString text;
};

// Builds the text for one benchmark argument. Index 7 has no label of its own and falls to the
// default, the long title, so a new case needs its own label here and a wider range where the
// benchmark is registered.
NoteCase noteCase(int index) {
    const QString head = QStringLiteral("# Large note\n- Date: 2026-01-05T09:00:00Z\n\n");
    switch (index) {
    case 0:
        return {"summary_5mb_paragraph", head + QStringLiteral("## Summary\n") + words(5 * kMegabyte, false)};
    case 1:
        return {"transcript_5mb", head + QStringLiteral("## Transcript\n") + words(5 * kMegabyte, true)};
    case 2:
        return {"turns_100k",
                head + QStringLiteral("## Summary\nShort.\n\n## Speaker Identification\n") + turns(100000)};
    case 3:
        return {"stars_brackets_50k", head + QStringLiteral("## Summary\n") + stars(50000)};
    case 4:
        // Two kinds of depth in one summary: 10,000 quote marks on a single line, then a list item
        // indented by 20,000 spaces under a shallow one.
        return {"nesting_10k", head + QStringLiteral("## Summary\n") + QString(10000, QLatin1Char('>')) +
                                   QStringLiteral(" deep\n") + QStringLiteral("- a\n").repeated(1) +
                                   QStringLiteral("  ").repeated(10000) + QStringLiteral("- deep item\n")};
    // Leaves out the shared head, so the note has no title, date or section heading.
    case 5:
        return {"plain_1mb", words(kMegabyte, true)};
    case 6:
        return {"markdown_summary_2mb",
                head + QStringLiteral("## Summary\n") + markdownSummary(2 * kMegabyte)};
    case 8:
        // 30,000 pieces of five characters per three make 50,000 characters, all in the one turn
        // between the two short ones.
        return {"turn_stars_brackets_50k",
                head + QStringLiteral("## Summary\nShort.\n\n## Speaker Identification\n") + turns(1) +
                    QStringLiteral("- [00:00:04] Speaker 1: ") + stars(30000) + QLatin1Char('\n') + turns(1)};
    default:
        // The generator leaves a space at the end and simplified() drops it; with no line breaks
        // in the words, the title stays on one heading line.
        return {"title_10k", QStringLiteral("# ") + words(10000, false).simplified() +
                                 QStringLiteral("\n- Date: 2026-01-05T09:00:00Z\n\n## Summary\nShort.\n")};
    }
}

// Reports success without opening or playing anything, so the measured stalls hold no audio work.
// Time and duration stay at zero.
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

// Owns the folder, settings, clock and worker behind the window. The view gets plain pointers to
// them, so it must be destroyed before this object.
class LargeNoteBench {
public:
    explicit LargeNoteBench(const QString& text) {
        corvel::bench::application();
        recordings_ = dir_.filePath(QStringLiteral("Recordings"));
        QDir().mkpath(recordings_);
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        defaults_.setString(QString::fromLatin1(FilePaths::kCustomRecordingsDirectoryKey), recordings_);
        // The note is written before open() can build a window, because the benchmark waits for a
        // list of exactly one note. The file is closed, and so flushed, when the constructor ends.
        QFile out(recordings_ + QStringLiteral("/large.md"));
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
            throw std::runtime_error("cannot write the note file");
        }
        // Made after the language and folder are set, so both are in place for whatever it reads
        // while being built.
        preferences_ = std::make_unique<AppPreferencesModel>(
            defaults_, QList<MeetingDetectionAppDefinition>{}, RecordingsFolderState{});
    }

    // Returns as soon as the window is shown, without waiting for the list of notes; the caller
    // runs the event loop until it has filled.
    std::unique_ptr<MeetingNotesView> open() {
        MeetingNotesWindowEnvironment env;
        env.preferences = preferences_.get();
        env.noteFileWorker = &noteFiles_;
        env.defaults = &defaults_;
        env.clock = &clock_;
        const QString skills = dir_.filePath(QStringLiteral("nuvra-skills.json"));
        // The path is captured by value because the callback can outlive this function's local
        // string.
        env.skillStoreLocation = [skills] { return skills; };
        env.localPlaybackEngines = [] { return std::make_unique<SilentEngine>(); };
        auto view = std::make_unique<MeetingNotesView>(
            std::make_unique<MeetingNotesWindowSession>(env.sessionServices()), env);
        view->resize(1400, 900);
        view->show();
        return view;
    }

private:
    QTemporaryDir dir_;
    QString recordings_;
    UserDefaults defaults_;
    // Starts at a fixed instant instead of the machine's time, so a run does not depend on the day
    // it is made.
    ManualClock clock_{QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC)};
    SerialWorker noteFiles_{QStringLiteral("bench-note-files")};
    // Declared last and therefore destroyed first, while the settings it was built on still exist.
    std::unique_ptr<AppPreferencesModel> preferences_;
};

// Runs the loop for `milliseconds` more, so work left for later turns is measured too.
void settle(qint64 milliseconds) {
    QElapsedTimer timer;
    timer.start();
    pumpUntil([&] { return timer.elapsed() >= milliseconds; });
}

// Runs the work under the probe, then one more second for what it left queued, and returns the
// longest gap in milliseconds.
double probed(const std::function<void()>& work, bench::IdleBaseline& idle) {
    bench::StallProbe probe;
    QElapsedTimer took;
    took.start();
    probe.start();
    work();
    settle(1000);
    probe.stop();
    // Measured after the probe has stopped, so idle time cannot enter the result. It gets the same
    // span: work of 400 ms gives an idle measure of about 1,400 ms.
    idle.measure(took.elapsed());
    return probe.longestMs();
}

// Goes down in strides of 25 pages, with at most 40 steps per area. With a page of 800, 39 steps
// cover 780,000 and the last jumps to the end. The maximum is read again at each step, since
// layout may change it as events run.
void scrollEveryAreaToItsEnd(QWidget& window) {
    for (QAbstractScrollArea* area : window.findChildren<QAbstractScrollArea*>()) {
        // Hidden areas, such as those on a page not shown, are passed over.
        if (!area->isVisible()) {
            continue;
        }
        QScrollBar* bar = area->verticalScrollBar();
        for (int step = 0; step < 40 && bar->value() < bar->maximum(); ++step) {
            bar->setValue(step == 39 ? bar->maximum() : bar->value() + bar->pageStep() * 25);
            area->viewport()->repaint();
            // Gives the probe's timer a turn between steps; without it the whole scroll would
            // count as one long stall.
            QCoreApplication::processEvents();
        }
    }
}

// Opens, switches, scrolls and resizes one window in that order, each step starting from the state
// the last one left. The results are the counters; the iteration time also contains the settling
// and idle waits.
void BM_LargeNoteOpen(benchmark::State& state) {
    const NoteCase note = noteCase(static_cast<int>(state.range(0)));
    state.SetLabel(note.name);
    LargeNoteBench bench(note.text);
    double open = 0;
    double tabs = 0;
    double scroll = 0;
    double resize = 0;
    bench::IdleBaseline idle;
    for (auto _ : state) {
        std::unique_ptr<MeetingNotesView> view = bench.open();
        if (!pumpUntil(
                [&] { return view->notesModel().notes().size() == 1 && !view->notesModel().isLoading(); },
                600000)) {
            state.SkipWithError("the list never filled");
            return;
        }
        // Lets work left over from filling the list finish, so it is not counted as part of
        // opening the note.
        settle(200);
        const QString id = view->notesModel().notes().first().id();
        open = std::max(
            open, probed(
                      [&] {
                          view->openNote(id, true);
                          pumpUntil([&] { return view->detailPage() == MeetingNotesDetailPage::Kind::note; },
                                    600000);
                      },
                      idle));
        tabs = std::max(tabs, probed(
                                  [&] {
                                      MeetingNotesViewModel& model = view->notesModel();
                                      // Remembers the tab the note opened on, so the switch goes
                                      // to the other one and back. The scroll measurement after it
                                      // then runs on the starting tab.
                                      const MeetingNoteDetailTab first = model.selectedTab();
                                      model.setSelectedTab(first == MeetingNoteDetailTab::Summary
                                                               ? MeetingNoteDetailTab::Transcript
                                                               : MeetingNoteDetailTab::Summary);
                                      // Gives the first switch time to be laid out and painted;
                                      // without the pause the two changes could merge into one.
                                      settle(300);
                                      model.setSelectedTab(first);
                                  },
                                  idle));
        scroll = std::max(scroll, probed([&] { scrollEveryAreaToItsEnd(*view); }, idle));
        resize = std::max(resize, probed(
                                      [&] {
                                          view->resize(1000, 900);
                                          settle(300);
                                          view->resize(1400, 900);
                                      },
                                      idle));
        // Destroys the window before the loop runs on, so its deferred cleanup happens here and
        // not in a later measurement.
        view.reset();
        settle(100);
    }
    state.counters["open_stall_ms"] = open;
    state.counters["tabs_stall_ms"] = tabs;
    state.counters["scroll_stall_ms"] = scroll;
    state.counters["resize_stall_ms"] = resize;
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
    state.counters["note_bytes"] = static_cast<double>(note.text.toUtf8().size());
}

// Writes one file just under the limit, then builds a fresh store from it in each iteration and
// reports the slowest construction.
void BM_SettingsFileLoad(benchmark::State& state) {
    // The store's writer thread runs an event loop, which needs the application.
    corvel::bench::application();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("user-defaults.json"));
    {
        // As many small values as fit under the limit.
        QByteArray json = "{";
        // Stopping 200 bytes early leaves room for the entry that crosses the mark, about 50
        // bytes, and for the closing one, so the file stays under the limit.
        for (int key = 0; json.size() < kSettingsLimit - 200; ++key) {
            json += "\"key" + QByteArray::number(key) + "\": {\"string\": \"value of key " +
                    QByteArray::number(key) + "\"},\n";
        }
        // Ends the object without a trailing comma, and supplies the key that is looked up after
        // each load.
        json += "\"last\": {\"bool\": true}}";
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(json) < 0) {
            state.SkipWithError("cannot write the settings file");
            return;
        }
    }
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        UserDefaults defaults(file);
        // Read before the lookup below, so `load_ms` covers the constructor alone.
        longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(defaults.contains(QStringLiteral("last")));
    }
    state.counters["load_ms"] = longest;
}

} // namespace

// DenseRange includes both ends, giving nine cases. One iteration is enough, as a pass spends four
// seconds in the settling of its four measurements alone.
BENCHMARK(BM_LargeNoteOpen)->DenseRange(0, 8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsFileLoad)->Iterations(5)->Unit(benchmark::kMillisecond);
