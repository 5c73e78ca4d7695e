// The notes window's model on the main thread:
//
// - `BM_ReloadNotes`: a list reload of 2,000 note files (1,000 of them linked to cached notes) and
//   3,000 cached workspace notes in a real cache file, from the call to the published list (4,000
//   rows), with the main thread's longest stall while it runs (`longest_stall_ms`, the largest gap
//   between two turns of a 1 ms timer). Target: stall under 16 ms. `idle_longest_stall_ms` is the same
//   probe over the idle loop for as long as each reload took: the machine's own share.
// - `BM_MergeAndSort`: the merge of 2,000 local rows and 3,000 cached notes into 5,000 sorted rows, the
//   step of every reload (run on the thread pool). Target: under 5 ms.
// - `BM_PrepareGlobalSearchIndex`: the search texts of 1,000 one-hour notes (about 50 MB of files),
//   with the stall while they are read and the heap's growth above its level before (`peak_heap_MB`,
//   one measured run outside the timed loop). Target: stall under 16 ms. `reload_stall_ms` is the
//   longest stall of the untimed reload before each run, which drops the index built by the last one.
//   `idle_longest_stall_ms` covers both.
// - `BM_PrepareGlobalSearchIndexUnchanged`: the same call again on the list it indexed last, which
//   must find nothing to do. Target: under 0.1 ms.
// - `BM_WorkspaceDetail`: the opened note of a service note with 10,000 transcript turns and 100 chat
//   turns, built on the main thread on every summary refresh. Target: under 16 ms.
#include "HeapPeak.h"
#include "StallProbe.h"

#include "api/APIConfiguration.h"
#include "api/LiveCorvelAPIClient.h"
#include "foundation/SerialWorker.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "meetingnotes/WorkspaceNoteMapping.h"
#include "notes/MarkdownSink.h"
#include "notes/workspace/WorkspaceStore.h"
#include "support/Coro.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace corvel;

const QString kOwner = QStringLiteral("owner");
constexpr int kLocalNotes = 2000;
constexpr int kLinkedNotes = 1000;
constexpr int kCachedNotes = 3000;
constexpr int kSearchNotes = 1000;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(1767225600 + seconds, Qt::UTC);
}

// About 50 KB of transcript: an hour of talk in 600 turns.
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

void writeNote(const QString& folder, int index, const std::optional<QString>& serverNoteID,
               const QString& body) {
    QString text = QStringLiteral("# Meeting %1\n- Date: %2\n")
                       .arg(index)
                       .arg(at(static_cast<qint64>(index) * 3571).toString(Qt::ISODate));
    if (serverNoteID) {
        TranscriptRevisionMetadata metadata;
        metadata.meetingID = QUuid::createUuid();
        metadata.createdAt = at(0);
        metadata.providerType = QStringLiteral("corvel");
        metadata.model = QStringLiteral("managed");
        metadata.serverNoteID = serverNoteID;
        text += *MarkdownSink::transcriptMetadataComment(metadata) + QLatin1Char('\n');
    }
    text += body;
    QFile out(folder + QStringLiteral("/meeting-%1.md").arg(index));
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
        throw std::runtime_error("cannot write a note file");
    }
}

std::unique_ptr<WorkspaceStore> openStore(const QString& folder) {
    WorkspaceStore::Environment environment;
    environment.clock = std::make_shared<ManualClock>(at(0));
    return std::make_unique<WorkspaceStore>(folder + QStringLiteral("/workspace.sqlite"), std::nullopt,
                                            WorkspaceCachePolicy{}, environment);
}

void fillCache(WorkspaceStore& store) {
    QList<APIWorkspaceChange> changes;
    for (int index = 0; index < kCachedNotes; ++index) {
        APIWorkspaceChange change;
        change.entity = APIWorkspaceEntity::note;
        change.id = QStringLiteral("srv-%1").arg(index);
        change.updatedAt = at(index);
        change.fields = {
            {QStringLiteral("title"), APIJSONValue::string(QStringLiteral("Service meeting %1").arg(index))},
            {QStringLiteral("started_at"),
             APIJSONValue::string(at(static_cast<qint64>(index) * 2897).toString(Qt::ISODate))},
            {QStringLiteral("duration_seconds"), APIJSONValue::number(1800)},
            {QStringLiteral("has_summary"), APIJSONValue::boolean(true)}};
        changes.append(change);
    }
    const quint64 generation = test::runSync(store.syncGeneration(kOwner));
    test::runSync(store.applyPull(kOwner, generation, APIWorkspacePull{changes, QStringLiteral("t1")}));
}

// A notes folder, the note-file worker, the clock and the defaults a model needs.
struct Setting {
    QTemporaryDir folder;
    QString recordings;
    UserDefaults defaults;
    ManualClock clock;
    SerialWorker noteFiles{QStringLiteral("note-files-bench")};

    Setting() {
        recordings = folder.path() + QStringLiteral("/Recordings");
        QDir().mkpath(recordings);
    }

    MeetingNotesStore store() const {
        const QString path = recordings;
        return MeetingNotesStore(defaults, [path] { return path; });
    }

    std::unique_ptr<MeetingNotesViewModel> model(WorkspaceNotesRepository* repository) {
        MeetingNotesViewModel::Collaborators collaborators(store(), noteFiles, defaults, clock);
        collaborators.workspaceNotesRepository = repository;
        collaborators.workspaceOwnerID = kOwner;
        auto result = std::make_unique<MeetingNotesViewModel>(std::move(collaborators));
        result->setAutomaticallySelectsLatestNote(false);
        return result;
    }
};

// The list's folder and cache, and a repository over them whose service is never asked.
struct ListSetting : Setting {
    std::unique_ptr<WorkspaceStore> cache;
    QNetworkAccessManager network;
    std::unique_ptr<WorkspaceNotesRepository> repository;

    ListSetting() {
        for (int index = 0; index < kLocalNotes; ++index) {
            const QString serverNoteID = index < kLinkedNotes ? QStringLiteral("srv-%1").arg(index * 3)
                                                              : QStringLiteral("unsynced-%1").arg(index);
            writeNote(recordings, index, serverNoteID, QStringLiteral("## Transcript\nAnn: A short note.\n"));
        }
        cache = openStore(folder.path());
        fillCache(*cache);
        auto client = std::make_shared<LiveCorvelAPIClient>(
            APIConfiguration(QUrl(QStringLiteral("http://127.0.0.1:9/v1")),
                             QUrl(QStringLiteral("http://127.0.0.1:9"))),
            &network);
        repository = std::make_unique<WorkspaceNotesRepository>(
            client, cache.get(), []() -> QCoro::Task<QString> { co_return QStringLiteral("token"); },
            []() -> QCoro::Task<QString> { co_return kOwner; });
    }
};

void BM_ReloadNotes(benchmark::State& state) {
    app();
    ListSetting setting;
    auto model = setting.model(setting.repository.get());
    bench::StallProbe probe;
    bench::IdleBaseline idle;
    for (auto _ : state) {
        QElapsedTimer took;
        took.start();
        probe.start();
        model->reloadNotes();
        if (!test::spinUntil([&] { return !model->isLoading(); }, 60000)) {
            state.SkipWithError("the reload did not finish");
            break;
        }
        probe.stop();
        const qint64 tookMs = took.elapsed();
        if (model->notes().size() != kLocalNotes + kCachedNotes - kLinkedNotes) {
            state.SkipWithError("the list is not the one expected");
            break;
        }
        state.PauseTiming();
        idle.measure(tookMs);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(model->notes().size());
    state.counters["longest_stall_ms"] = probe.longestMs();
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
}
BENCHMARK(BM_ReloadNotes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_MergeAndSort(benchmark::State& state) {
    app();
    ListSetting setting;
    // The inputs as a reload hands them over: 2,000 file rows, none linked here, and the cache.
    QList<MeetingNoteItem> local;
    for (MeetingNoteItem item : setting.store().loadNotes(MeetingNotesScope::Active).notes) {
        item.transcriptMetadata.reset();
        local.append(item);
    }
    const QList<WorkspaceCachedNote> cached = test::runSync(setting.cache->cachedNotes(kOwner));
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<MeetingNoteItem> merged = MeetingNotesViewModel::merge(local, cached, false);
        rows = merged.size();
        benchmark::DoNotOptimize(merged.constData());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_MergeAndSort)->Unit(benchmark::kMillisecond);

// 1,000 one-hour notes with short summaries.
struct SearchSetting : Setting {
    qint64 bytes = 0;

    SearchSetting() {
        for (int index = 0; index < kSearchNotes; ++index) {
            const QString body =
                QStringLiteral("## Summary\nDecisions of meeting %1.\n\n## Transcript\n").arg(index) +
                hourOfTalk(index);
            writeNote(recordings, index, std::nullopt, body);
            bytes += body.toUtf8().size();
        }
    }
};

void listAll(MeetingNotesViewModel& model, benchmark::State& state) {
    model.reloadNotes();
    if (!test::spinUntil([&] { return !model.isLoading(); }, 60000) || model.notes().size() != kSearchNotes) {
        state.SkipWithError("the list did not load");
    }
}

void BM_PrepareGlobalSearchIndex(benchmark::State& state) {
    app();
    SearchSetting setting;
    auto model = setting.model(nullptr);

    listAll(*model, state);
    bench::HeapPeak::start();
    test::runSync(model->prepareGlobalSearchIndex(), 120000);
    const std::size_t peak = bench::HeapPeak::stop();

    bench::StallProbe probe;
    bench::StallProbe reloadProbe;
    bench::IdleBaseline idle;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer reloadTook;
        reloadTook.start();
        reloadProbe.start();
        listAll(*model, state); // a reload forgets the index
        reloadProbe.stop();
        idle.measure(reloadTook.elapsed());
        state.ResumeTiming();
        QElapsedTimer took;
        took.start();
        probe.start();
        test::runSync(model->prepareGlobalSearchIndex(), 120000);
        probe.stop();
        const qint64 tookMs = took.elapsed();
        if (model->globalSearchContentByNoteID().size() != kSearchNotes) {
            state.SkipWithError("not every note was indexed");
            break;
        }
        state.PauseTiming();
        idle.measure(tookMs);
        state.ResumeTiming();
    }
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
    state.counters["files_MB"] = static_cast<double>(setting.bytes) / (1024.0 * 1024.0);
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["longest_stall_ms"] = probe.longestMs();
    state.counters["reload_stall_ms"] = reloadProbe.longestMs();
}
BENCHMARK(BM_PrepareGlobalSearchIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PrepareGlobalSearchIndexUnchanged(benchmark::State& state) {
    app();
    SearchSetting setting;
    auto model = setting.model(nullptr);
    listAll(*model, state);
    test::runSync(model->prepareGlobalSearchIndex(), 120000);
    for (auto _ : state) {
        // The call finds the list it indexed last and returns before its first suspension.
        auto preparation = model->prepareGlobalSearchIndex();
        benchmark::DoNotOptimize(preparation);
    }
    if (model->globalSearchContentByNoteID().size() != kSearchNotes) {
        state.SkipWithError("not every note was indexed");
    }
}
BENCHMARK(BM_PrepareGlobalSearchIndexUnchanged)->Unit(benchmark::kMicrosecond);

void BM_WorkspaceDetail(benchmark::State& state) {
    app();
    APINote note;
    note.id = QStringLiteral("srv-long");
    note.title = QStringLiteral("All-day workshop");
    note.startedAt = at(0);
    note.updatedAt = at(60);
    note.durationSeconds = 10000 * 3.0;
    APITranscript transcript;
    transcript.status = APITranscript::Status::final;
    for (int turn = 0; turn < 10000; ++turn) {
        transcript.speakerTurns.append(
            APISpeakerTurn{QStringLiteral("Speaker %1").arg(turn % 8),
                           QStringLiteral("Point %1 of the plan, and what follows from it.").arg(turn),
                           turn * 3.0, turn * 3.0 + 2.5});
    }
    note.transcript = transcript;
    note.summary = APISummary{QStringLiteral("## Decisions\n- Ship the beta [corvel-target t=30]\n"), at(50),
                              std::nullopt};
    note.summaryStatus = APISummaryStatus::ready;
    QList<APINoteChatTurn> chat;
    for (int turn = 0; turn < 100; ++turn) {
        const bool user = turn % 2 == 0;
        chat.append(
            APINoteChatTurn{QStringLiteral("c%1").arg(turn),
                            user ? APINoteChatTurn::Role::user : APINoteChatTurn::Role::assistant,
                            user ? QStringLiteral("What about point %1?").arg(turn)
                                 : QStringLiteral("It was settled [corvel-target t=%1].").arg(turn * 30),
                            at(100 + turn)});
    }
    note.chat = chat;
    APINoteSummary summary;
    summary.id = note.id;
    summary.title = note.title;
    summary.startedAt = note.startedAt;
    summary.durationSeconds = note.durationSeconds;
    summary.updatedAt = note.updatedAt;
    const MeetingNoteItem item = WorkspaceNoteMapping::workspaceItem(summary, false);
    const UserDefaults defaults;
    qsizetype turns = 0;
    for (auto _ : state) {
        const MeetingNoteDetail detail =
            WorkspaceNoteMapping::workspaceDetail(note, item, std::nullopt, std::nullopt, defaults);
        turns = detail.speakerTurns.size();
        benchmark::DoNotOptimize(detail.rawMarkdown.constData());
    }
    state.counters["turns"] = static_cast<double>(turns);
}
BENCHMARK(BM_WorkspaceDetail)->Unit(benchmark::kMillisecond);

} // namespace
