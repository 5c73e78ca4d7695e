// The workspace cache at the size of a heavy user: the first operation on a 5,000-note file, listing
// with and without 50 MB of full notes in the file, reading those full notes, applying a 10,000-change
// pull that touches 1,000 cached full notes, and the round trip of one journalled note edit.
//
// Memory is the heap's growth over one read (`heap_peak_MB`, HeapPeak: every thread, SQLite's page
// cache included), measured outside the timed loop; the process's resident high-water mark would
// show the filling of the file instead.
#include "notes/workspace/WorkspaceStore.h"
#include "support/Coro.h"
#include "support/ManualClock.h"

#include "HeapPeak.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace corvel;

const QString kOwner = QStringLiteral("owner");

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

APINote note(int index, int bodyBytes) {
    APINote note;
    note.id = QStringLiteral("note-%1").arg(index);
    note.title = QStringLiteral("Meeting %1").arg(index);
    note.startedAt = at(index * 60);
    note.durationSeconds = 1800;
    note.updatedAt = at(index * 60 + 1800);
    if (bodyBytes > 0) {
        APISummary summary;
        summary.markdown = QString(bodyBytes, QLatin1Char('s'));
        summary.generatedAt = note.updatedAt;
        note.summary = summary;
    }
    return note;
}

std::unique_ptr<WorkspaceStore> openStore(const QString& folder, std::shared_ptr<ManualClock> clock) {
    WorkspaceStore::Environment environment;
    environment.clock = std::move(clock);
    WorkspaceCachePolicy policy;
    policy.noteLimitBytes = qint64(1) << 40;
    return std::make_unique<WorkspaceStore>(folder + QStringLiteral("/workspace.sqlite"), std::nullopt,
                                            policy, environment);
}

// A file of `count` listed notes, the first `full` of them with a full note of `bodyBytes` bytes.
void fill(const QString& folder, int count, int full, int bodyBytes) {
    auto clock = std::make_shared<ManualClock>(at(0));
    auto store = openStore(folder, clock);
    QList<APIWorkspaceChange> changes;
    for (int index = 0; index < count; ++index) {
        APIWorkspaceChange change;
        change.entity = APIWorkspaceEntity::note;
        change.id = QStringLiteral("note-%1").arg(index);
        change.updatedAt = at(index);
        change.fields = {
            {QStringLiteral("title"), APIJSONValue::string(QStringLiteral("Meeting %1").arg(index))},
            {QStringLiteral("started_at"), APIJSONValue::string(QStringLiteral("2026-01-01T09:00:00Z"))},
            {QStringLiteral("duration_seconds"), APIJSONValue::number(1800)},
            {QStringLiteral("has_summary"), APIJSONValue::boolean(full > index)}};
        changes.append(change);
    }
    const quint64 generation = test::runSync(store->syncGeneration(kOwner));
    test::runSync(store->applyPull(kOwner, generation, APIWorkspacePull{changes, QStringLiteral("t")}));
    for (int index = 0; index < full; ++index)
        test::runSync(store->cacheFullNote(kOwner, note(index, bodyBytes)));
}

// The heap's peak growth while `read` runs once, in MB.
template <typename Read>
double heapPeakMB(Read read) {
    bench::HeapPeak::start();
    read();
    return static_cast<double>(bench::HeapPeak::stop()) / (1024.0 * 1024.0);
}

void BM_FirstOperationOn5000Notes(benchmark::State& state) {
    app();
    QTemporaryDir folder;
    fill(folder.path(), 5000, 0, 0);
    auto clock = std::make_shared<ManualClock>(at(0));
    for (auto _ : state) {
        auto store = openStore(folder.path(), clock);
        benchmark::DoNotOptimize(test::runSync(store->syncToken(kOwner)));
    }
}
BENCHMARK(BM_FirstOperationOn5000Notes)->Unit(benchmark::kMillisecond);

void BM_CachedNotes(benchmark::State& state) {
    app();
    QTemporaryDir folder;
    const int full = static_cast<int>(state.range(0));
    fill(folder.path(), 5000, full, 10 * 1024);
    auto store = openStore(folder.path(), std::make_shared<ManualClock>(at(0)));
    const double peakMB =
        heapPeakMB([&] { benchmark::DoNotOptimize(test::runSync(store->cachedNotes(kOwner))); });
    for (auto _ : state)
        benchmark::DoNotOptimize(test::runSync(store->cachedNotes(kOwner)));
    state.counters["heap_peak_MB"] = peakMB;
}
// 0 full notes, and 5,000 full notes of 10 KB (50 MB) in the file; the list reads none of them.
BENCHMARK(BM_CachedNotes)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// What the list leaves out: every full note of the same 50 MB file, decoded on the worker, as the
// notes window's search reads them.
void BM_CachedFullNotes(benchmark::State& state) {
    app();
    QTemporaryDir folder;
    fill(folder.path(), 5000, 5000, 10 * 1024);
    auto store = openStore(folder.path(), std::make_shared<ManualClock>(at(0)));
    const double peakMB =
        heapPeakMB([&] { benchmark::DoNotOptimize(test::runSync(store->cachedFullNotes(kOwner))); });
    qsizetype count = 0;
    for (auto _ : state) {
        const QHash<QString, APINote> notes = test::runSync(store->cachedFullNotes(kOwner));
        count = notes.size();
    }
    state.counters["notes"] = static_cast<double>(count);
    state.counters["heap_peak_MB"] = peakMB;
}
BENCHMARK(BM_CachedFullNotes)->Unit(benchmark::kMillisecond);

void BM_ApplyPull10000Changes(benchmark::State& state) {
    app();
    QTemporaryDir folder;
    fill(folder.path(), 5000, 1000, 20 * 1024);
    auto store = openStore(folder.path(), std::make_shared<ManualClock>(at(0)));
    // 10,000 changes of about 500 bytes: every cached full note renamed, the rest new notes.
    QList<APIWorkspaceChange> changes;
    const QString padding(400, QLatin1Char('p'));
    for (int index = 0; index < 10000; ++index) {
        APIWorkspaceChange change;
        change.entity = APIWorkspaceEntity::note;
        change.id = QStringLiteral("note-%1").arg(index < 1000 ? index : index + 4000);
        change.updatedAt = at(100000 + index);
        change.fields = {
            {QStringLiteral("title"),
             APIJSONValue::string(QStringLiteral("Renamed %1 ").arg(index) + padding)},
            {QStringLiteral("started_at"), APIJSONValue::string(QStringLiteral("2026-01-02T09:00:00Z"))},
            {QStringLiteral("duration_seconds"), APIJSONValue::number(600)}};
        changes.append(change);
    }
    const APIWorkspacePull pull{changes, QStringLiteral("t2")};
    for (auto _ : state) {
        const quint64 generation = test::runSync(store->syncGeneration(kOwner));
        test::runSync(store->applyPull(kOwner, generation, pull));
    }
}
BENCHMARK(BM_ApplyPull10000Changes)->Unit(benchmark::kMillisecond)->Iterations(3);

// One edit awaited from the main thread: the journal entry and its effect written in one transaction
// on the worker. `median_us` is the median of every round trip of the run.
void BM_EnqueueNoteEditRoundTrip(benchmark::State& state) {
    app();
    QTemporaryDir folder;
    fill(folder.path(), 100, 100, 4 * 1024);
    auto store = openStore(folder.path(), std::make_shared<ManualClock>(at(0)));
    std::vector<qint64> nanoseconds;
    int index = 0;
    for (auto _ : state) {
        QElapsedTimer took;
        took.start();
        test::runSync(store->enqueueNoteEdit(kOwner, QStringLiteral("note-%1").arg(index % 100),
                                             QStringLiteral("Title %1").arg(index), std::nullopt, at(index)));
        nanoseconds.push_back(took.nsecsElapsed());
        ++index;
    }
    const auto middle = nanoseconds.begin() + static_cast<std::ptrdiff_t>(nanoseconds.size() / 2);
    std::nth_element(nanoseconds.begin(), middle, nanoseconds.end());
    state.counters["median_us"] = nanoseconds.empty() ? 0.0 : static_cast<double>(*middle) / 1000.0;
}
BENCHMARK(BM_EnqueueNoteEditRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
