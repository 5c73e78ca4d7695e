// The settings page on the main thread, offscreen, over the app's models:
//
// - `BM_SettingsPageOpen/<page>`: the page built, shown and painted by the event loop (`first_paint_ms`)
//   and the longest main-thread turn until it settled (`longest_turn_ms`); the same page reworded into
//   Indonesian and painted again (`retranslate_ms`, `retranslate_longest_turn_ms`). `*_cpu_ms` is the
//   main thread's own processor time for the same span, apart from the machine's load. Target: every
//   main-thread turn under 16 ms. The first open of the process is reported apart (`first_open_*`),
//   after the warm-up the app runs once its window has painted (`warm_up:1`, AppWarmUp) or without it
//   (`warm_up:0`); run each alone.
// - `BM_HiddenMeetingsLocal`: 5,000 archived note files listed off the main thread and the first cards
//   shown; `fill_stall_ms` is the longest the event loop could not answer meanwhile, `scroll_stall_ms`
//   the same while the column scrolls: wheel steps and pages from the top, then jumps to positions
//   all over it and back, each scroll made from within the event loop as a wheel event is (target:
//   16 ms); `cards_max` is the most cards that existed at once.
// - `BM_HiddenMeetingsWorkspace`: the same over 10,000 archived notes of the workspace cache.
// - `BM_NotificationsPageDesktopFiles`: the notifications page with 2,000 desktop files in the data
//   folders, until the installed meeting apps show with their icons; counters as for the pages above.
//   Target: every main-thread turn under 16 ms.
// `idle_longest_stall_ms` is the stall probe over the idle loop: the machine's own share.
#include "AppWarmUp.h"
#include "BenchApplication.h"
#include "PumpUntil.h"
#include "StallProbe.h"

#include "audio/PermissionStatusModel.h"
#include "foundation/FilePaths.h"
#include "foundation/SerialWorker.h"
#include "foundation/UserDefaults.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notes/workspace/WorkspaceNotesRepository.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppUpdater.h"
#include "notices/RecordingsFolderState.h"
#include "notices/SoftwareUpdaterBackend.h"
#include "support/Coro.h"
#include "support/ManualClock.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelTypography.h"
#include "ui/settings/HiddenMeetingsDetailPage.h"
#include "ui/settings/MeetingDetectionSettingsSection.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using namespace corvel;

const QString kBenchOwner = QStringLiteral("owner");

using corvel::bench::pumpUntil;

QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(1767225600 + seconds, Qt::UTC);
}

class QuietUpdater final : public SoftwareUpdaterBackend {
public:
    void start() override {}
    bool isStarted() const override { return true; }
    bool canCheckForUpdates() const override { return true; }
    void checkForUpdates() override {}
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
};

// What the notes window has done before settings are first opened: the design system's faces loaded
// and text laid out and painted in each, so a page's first open pays only for what is its own.
void warmUpAsTheWindowHas() {
    static bool warm = false;
    if (warm) {
        return;
    }
    warm = true;
    QWidget window;
    corvelWindowSurface(&window, CorvelTheme::Role::canvas);
    auto* column = new QVBoxLayout(&window);
    const QList<QFont> fonts{
        CorvelTypography::display(24, QFont::DemiBold), CorvelTypography::text(13, QFont::Normal),
        CorvelTypography::text(13, QFont::Medium),      CorvelTypography::text(13, QFont::DemiBold),
        CorvelTypography::text(12, QFont::DemiBold),    CorvelTypography::text(11, QFont::Normal),
        CorvelTypography::text(11, QFont::Medium)};
    for (const QFont& font : fonts) {
        auto* label = new QLabel(QStringLiteral("Quarterly planning with the design team, 09:30"), &window);
        label->setFont(font);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    window.resize(600, 400);
    window.show();
    window.grab();
}

// A recordings folder with `archived` notes in its archive, and the models a settings page reads.
class SettingsBench {
public:
    explicit SettingsBench(int archived) {
        corvel::bench::application();
        warmUpAsTheWindowHas();
        recordings_ = dir_.filePath(QStringLiteral("Recordings"));
        QDir().mkpath(recordings_ + QStringLiteral("/Archive"));
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        defaults_.setString(QString::fromLatin1(FilePaths::kCustomRecordingsDirectoryKey), recordings_);
        for (int index = 0; index < archived; ++index) {
            const QString text = QStringLiteral("# Meeting %1\n- Date: %2\nShort note.\n")
                                     .arg(index)
                                     .arg(at(index * 3571LL).toString(Qt::ISODate));
            QFile out(recordings_ + QStringLiteral("/Archive/meeting-%1.md").arg(index));
            if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
                throw std::runtime_error("cannot write a note file");
            }
        }
        preferences_ = std::make_unique<AppPreferencesModel>(
            defaults_, QList<MeetingDetectionAppDefinition>{}, RecordingsFolderState{});
        windowModel_ = std::make_unique<MeetingNotesWindowModel>(recordings_);
        AppUpdater::Environment updaterEnvironment;
        updaterEnvironment.clock = &clock_;
        updaterEnvironment.makeBackend = [](SoftwareUpdaterDelegate&, SoftwareUpdaterUserDriverDelegate&) {
            return std::make_unique<QuietUpdater>();
        };
        updater_ = std::make_unique<AppUpdater>([] { return false; }, false, 1.0, true,
                                                std::move(updaterEnvironment));
    }

    SettingsEnvironment environment() {
        SettingsEnvironment env;
        env.windowModel = windowModel_.get();
        env.preferences = preferences_.get();
        env.permissions = &permissions_;
        env.updater = updater_.get();
        env.noteFileWorker = &noteFiles_;
        env.defaults = &defaults_;
        env.clock = &clock_;
        return env;
    }

    HiddenMeetingsDetailPageModel::Collaborators hidden(WorkspaceNotesRepository* repository = nullptr) {
        HiddenMeetingsDetailPageModel::Collaborators made(MeetingNotesStore(defaults_), noteFiles_, defaults_,
                                                          clock_);
        made.windowModel = windowModel_.get();
        made.workspaceNotesRepository = repository;
        return made;
    }

    UserDefaults& defaults() { return defaults_; }
    const QTemporaryDir& dir() const { return dir_; }
    ManualClock& clock() { return clock_; }

private:
    QTemporaryDir dir_;
    QString recordings_;
    UserDefaults defaults_;
    ManualClock clock_{at(0)};
    SerialWorker noteFiles_{QStringLiteral("bench-settings-note-files")};
    PermissionStatusModel permissions_{false, true, true};
    std::unique_ptr<AppPreferencesModel> preferences_;
    std::unique_ptr<MeetingNotesWindowModel> windowModel_;
    std::unique_ptr<AppUpdater> updater_;
};

// Whether a widget (a page's title, painted with the rest of the page) has been painted since the
// watch began; a watch going first leaves the widget's filters without it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& widget) { widget.installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }
};

double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The main thread's processor time in milliseconds: its own work, whatever else the machine runs.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One open of a page as the window does it: built and shown in one turn, painted by the event loop,
// then left to finish what it does over later turns (`settleMs`). `paintMs` is from the start of the
// build until the first paint is done, `paintCpuMs` the main thread's processor time for it;
// `longestTurnMs` the longest the event loop could not answer from the build until the page settled.
struct PageOpen {
    double paintMs = 0;
    double paintCpuMs = 0;
    double longestTurnMs = 0;

    void worst(const PageOpen& other) {
        paintMs = std::max(paintMs, other.paintMs);
        paintCpuMs = std::max(paintCpuMs, other.paintCpuMs);
        longestTurnMs = std::max(longestTurnMs, other.longestTurnMs);
    }
};

template <typename Settled>
PageOpen openPage(std::unique_ptr<SettingsView>& page, const std::function<SettingsView*()>& make,
                  Settled settled, int settleMs) {
    bench::StallProbe probe;
    probe.start();
    QElapsedTimer timer;
    timer.start();
    const double cpuAtStart = threadCpuMs();
    page.reset(make());
    const PaintWatch watch(*page->titleLabel());
    page->resize(787, 620);
    page->show();
    pumpUntil([&] { return watch.painted; }, 10000);
    PageOpen open;
    open.paintMs = elapsedMs(timer);
    open.paintCpuMs = threadCpuMs() - cpuAtStart;
    pumpUntil([&] { return settled(*page); }, 30000);
    pumpUntil([] { return false; }, settleMs);
    probe.stop();
    open.longestTurnMs = probe.longestMs();
    return open;
}

// The first open of a page in the process pays for what the program meets for the first time (the
// page's pictures and styles; the fonts are warmed as the window has them). It is reported apart
// (`first_open_*`); the other counters are the worst of the later opens.
void BM_SettingsPageOpen(benchmark::State& state) {
    const auto category = static_cast<SettingsCategory>(state.range(0));
    SettingsBench bench(20);
    const bench::AppWarmUp warmUp(state.range(1) == 1);
    PageOpen firstOpen;
    PageOpen worst;
    double retranslate = 0;
    double retranslateCpu = 0;
    double retranslateTurn = 0;
    bench::IdleBaseline idle;
    bool first = true;
    for (auto _ : state) {
        bench.defaults().setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        std::unique_ptr<SettingsView> page;
        const PageOpen open = openPage(
            page, [&] { return new SettingsView(bench.environment(), category); },
            [](const SettingsView& shown) { return shown.isBuilt(); }, 300);
        if (first) {
            firstOpen = open;
        } else {
            worst.worst(open);
        }
        {
            const PaintWatch watch(*page->titleLabel());
            bench::StallProbe probe;
            probe.start();
            QElapsedTimer timer;
            timer.start();
            const double cpuAtStart = threadCpuMs();
            bench.defaults().setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
            pumpUntil([&] { return watch.painted; }, 10000);
            const double reworded = elapsedMs(timer);
            const double rewordedCpu = threadCpuMs() - cpuAtStart;
            pumpUntil([] { return false; }, 100);
            probe.stop();
            if (!first) {
                retranslate = std::max(retranslate, reworded);
                retranslateCpu = std::max(retranslateCpu, rewordedCpu);
                retranslateTurn = std::max(retranslateTurn, probe.longestMs());
            }
        }
        first = false;
        state.PauseTiming();
        page.reset();
        pumpUntil([] { return false; }, 20);
        idle.measure(400);
        state.ResumeTiming();
    }
    warmUp.report(state);
    state.counters["first_open_paint_ms"] = firstOpen.paintMs;
    state.counters["first_open_paint_cpu_ms"] = firstOpen.paintCpuMs;
    state.counters["first_open_longest_turn_ms"] = firstOpen.longestTurnMs;
    state.counters["first_paint_ms"] = worst.paintMs;
    state.counters["first_paint_cpu_ms"] = worst.paintCpuMs;
    state.counters["longest_turn_ms"] = worst.longestTurnMs;
    state.counters["retranslate_ms"] = retranslate;
    state.counters["retranslate_cpu_ms"] = retranslateCpu;
    state.counters["retranslate_longest_turn_ms"] = retranslateTurn;
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
}

// Where the hidden meetings column is scrolled to, step by step: wheel notches and pages down from the
// top, then jumps across the whole column and back.
QList<int> hiddenScrollSteps(const QScrollBar& bar) {
    QList<int> steps;
    int value = 0;
    for (int notch = 0; notch < 30; ++notch) {
        value += 120;
        steps.append(value);
    }
    for (int page = 0; page < 10; ++page) {
        value += bar.pageStep();
        steps.append(value);
    }
    for (const int percent : {10, 33, 50, 66, 90, 100, 0, 75, 25, 100}) {
        steps.append(static_cast<int>(static_cast<qint64>(bar.maximum()) * percent / 100));
    }
    return steps;
}

// The hidden meetings card in a scrolling column: from its first paint until the listing is in and the
// first cards are there, then the column scrolled all over, a frame's time between scrolls.
template <typename MakePage>
void fillHidden(benchmark::State& state, MakePage makePage) {
    double firstPaint = 0;
    double fillStall = 0;
    double scrollStall = 0;
    double fillMs = 0;
    qsizetype cardsMax = 0;
    bench::IdleBaseline idle;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QScrollArea column;
        column.setWidgetResizable(true);
        HiddenMeetingsDetailPage* const page = makePage().release();
        column.setWidget(page);
        column.resize(640, 800);
        column.show();
        column.grab();
        firstPaint = std::max(firstPaint, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        bench::StallProbe probe;
        probe.start();
        QElapsedTimer fill;
        fill.start();
        if (!pumpUntil([&] { return !page->model().isLoading() && !page->cards().isEmpty(); }, 120000)) {
            state.SkipWithError("the hidden meetings never listed");
            return;
        }
        probe.stop();
        fillStall = std::max(fillStall, probe.longestMs());
        fillMs = std::max(fillMs, static_cast<double>(fill.elapsed()));
        QScrollBar* const bar = column.verticalScrollBar();
        pumpUntil([&] { return bar->maximum() > 0; }, 5000);
        bench::StallProbe scrolling;
        scrolling.start();
        for (const int value : hiddenScrollSteps(*bar)) {
            // Scrolled from within the loop, as a wheel event is, so each turn is what a user's is;
            // then the turns that follow: layout, paint and the cards near the view.
            QTimer::singleShot(0, &column, [bar, value] { bar->setValue(value); });
            pumpUntil([] { return false; }, 16);
            cardsMax = std::max(cardsMax, page->cards().size());
        }
        scrolling.stop();
        scrollStall = std::max(scrollStall, scrolling.longestMs());
        state.PauseTiming();
        idle.measure(fill.elapsed());
        state.ResumeTiming();
    }
    state.counters["first_paint_ms"] = firstPaint;
    state.counters["fill_stall_ms"] = fillStall;
    state.counters["scroll_stall_ms"] = scrollStall;
    state.counters["fill_ms"] = fillMs;
    state.counters["cards_max"] = static_cast<double>(cardsMax);
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
}

void BM_HiddenMeetingsLocal(benchmark::State& state) {
    SettingsBench bench(5000);
    fillHidden(state, [&] { return std::make_unique<HiddenMeetingsDetailPage>(bench.hidden(), nullptr); });
}

void BM_HiddenMeetingsWorkspace(benchmark::State& state) {
    SettingsBench bench(0);
    auto clock = std::make_shared<ManualClock>(at(0));
    WorkspaceStore::Environment environment;
    environment.clock = clock;
    WorkspaceStore store(bench.dir().filePath(QStringLiteral("workspace.sqlite")), std::nullopt,
                         WorkspaceCachePolicy{}, environment);
    QList<APIWorkspaceChange> changes;
    for (int index = 0; index < 10000; ++index) {
        APIWorkspaceChange change;
        change.entity = APIWorkspaceEntity::note;
        change.id = QStringLiteral("note-%1").arg(index);
        change.updatedAt = at(index);
        change.fields = {
            {QStringLiteral("title"), APIJSONValue::string(QStringLiteral("Meeting %1").arg(index))},
            {QStringLiteral("started_at"), APIJSONValue::string(at(index * 600).toString(Qt::ISODate))},
            {QStringLiteral("duration_seconds"), APIJSONValue::number(1800)},
            {QStringLiteral("archived"), APIJSONValue::boolean(true)}};
        changes.append(change);
    }
    const quint64 generation = test::runSync(store.syncGeneration(kBenchOwner));
    test::runSync(store.applyPull(kBenchOwner, generation, APIWorkspacePull{changes, QStringLiteral("t")}));
    const auto owner = []() -> QCoro::Task<QString> { co_return kBenchOwner; };
    WorkspaceNotesRepository repository(nullptr, &store, owner, owner);
    fillHidden(state, [&] {
        return std::make_unique<HiddenMeetingsDetailPage>(bench.hidden(&repository), nullptr);
    });
}

// A 48-pixel PNG icon for `name` in the data folder's hicolor theme.
bool writeIcon(const QString& data, const QString& name) {
    const QString folder = data + QStringLiteral("/icons/hicolor/48x48/apps");
    QDir().mkpath(folder);
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    return image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool writeDesktopEntry(const QString& data, const QString& id, const QString& icon) {
    QFile entry(data + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
    if (!entry.open(QIODevice::WriteOnly)) {
        return false;
    }
    return entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%1\nIcon=%2\n")
                           .arg(id, icon)
                           .toUtf8()) > 0;
}

// The notifications page over data folders holding 2,000 desktop entries, three of them meeting apps
// with icons of their own: the installed apps are looked up and their icons read off the main thread.
void BM_NotificationsPageDesktopFiles(benchmark::State& state) {
    SettingsBench bench(0);
    const QString data = bench.dir().filePath(QStringLiteral("share"));
    QDir().mkpath(data + QStringLiteral("/applications"));
    for (int index = 0; index < 2000; ++index) {
        const QString id = QStringLiteral("app-%1").arg(index);
        if (!writeDesktopEntry(data, id, id)) {
            state.SkipWithError("cannot write a desktop file");
            return;
        }
    }
    for (const QString& id : {QStringLiteral("zoom"), QStringLiteral("slack"), QStringLiteral("firefox")}) {
        if (!writeDesktopEntry(data, id, id) || !writeIcon(data, id)) {
            state.SkipWithError("cannot write a meeting app's entry");
            return;
        }
    }
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", data.toUtf8());
    qputenv("XDG_DATA_HOME", data.toUtf8());
    PageOpen firstOpen;
    PageOpen worst;
    bench::IdleBaseline idle;
    bool first = true;
    for (auto _ : state) {
        std::unique_ptr<SettingsView> page;
        const PageOpen open = openPage(
            page, [&] { return new SettingsView(bench.environment(), SettingsCategory::notifications); },
            [](const SettingsView& shown) {
                const auto* section = shown.findChild<MeetingDetectionSettingsSection*>();
                return section != nullptr && section->appSwitch(QStringLiteral("us.zoom.xos")) != nullptr;
            },
            100);
        if (first) {
            firstOpen = open;
        } else {
            worst.worst(open);
        }
        first = false;
        state.PauseTiming();
        page.reset();
        idle.measure(400);
        state.ResumeTiming();
    }
    qputenv("XDG_DATA_DIRS", savedDirs);
    qputenv("XDG_DATA_HOME", savedHome);
    state.counters["first_open_paint_ms"] = firstOpen.paintMs;
    state.counters["first_open_paint_cpu_ms"] = firstOpen.paintCpuMs;
    state.counters["first_open_longest_turn_ms"] = firstOpen.longestTurnMs;
    state.counters["first_paint_ms"] = worst.paintMs;
    state.counters["first_paint_cpu_ms"] = worst.paintCpuMs;
    state.counters["longest_turn_ms"] = worst.longestTurnMs;
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
}

} // namespace

BENCHMARK(BM_SettingsPageOpen)
    ->ArgNames({"page", "warm_up"})
    ->Args({static_cast<int>(SettingsCategory::general), 1})
    ->Args({static_cast<int>(SettingsCategory::general), 0})
    ->Args({static_cast<int>(SettingsCategory::notifications), 1})
    ->Args({static_cast<int>(SettingsCategory::notifications), 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK(BM_HiddenMeetingsLocal)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_HiddenMeetingsWorkspace)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_NotificationsPageDesktopFiles)->Unit(benchmark::kMillisecond)->Iterations(4);
