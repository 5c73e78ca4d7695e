// A whole workspace sync of a 5 MB pull (10,000 changes: 1,000 rename cached notes that hold 20 KB full
// notes, the rest are new), end to end through the client and the sync engine, with the main thread's
// longest stall while it runs (`longest_stall_ms`, the largest gap between two turns of a 1 ms timer,
// over all iterations). Next to it, `idle_longest_stall_ms`: the same probe over the idle event loop
// for as long as each sync took, the machine's own share of the stall at that moment.
//
// `BM_SyncOf50MBPullNotJSON` is the same sync against a pull of 50 MB that is not JSON (a page of text
// a proxy might serve): the sync fails, and `longest_stall_ms` is the longest the main thread could not
// answer from the request until the failure is reported. Target: 50 ms for both, on a quiet machine.
// `main_thread_faults` counts the page faults the main thread took over the sync (the most of any
// iteration): a body the main thread writes into fresh memory costs one every 4 KB (12,800 for 50 MB),
// and each can wait on the process's memory map while another thread frees a large block, which is
// where the app's main thread was seen blocked. Target: under 1,000 for both, whatever the load.
//
// The service is a plain socket server on a thread of its own that answers every request with the same
// pull, so none of its work lands on the main thread.
#include "api/APIConfiguration.h"
#include "api/APIError.h"
#include "api/LiveCorvelAPIClient.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "support/Coro.h"
#include "support/ManualClock.h"

#include "StallProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

using namespace corvel;

const QString kOwner = QStringLiteral("owner");
constexpr int kChanges = 10000;
constexpr int kRenamedFullNotes = 1000;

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

QString noteID(int index) {
    return QStringLiteral("note-%1").arg(index);
}

// Answers every connection with one canned HTTP response, then closes it.
class CannedHTTPServer {
public:
    explicit CannedHTTPServer(const QByteArray& body, const QByteArray& type = "application/json")
        : response_("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    CannedHTTPServer(const CannedHTTPServer&) = delete;
    CannedHTTPServer& operator=(const CannedHTTPServer&) = delete;
    ~CannedHTTPServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    quint16 port() const { return port_; }

private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = ::read(client, buffer, sizeof(buffer));
                if (got <= 0)
                    break;
                request.append(buffer, got);
            }
            qsizetype sent = 0;
            while (sent < response_.size()) {
                const ssize_t wrote = ::write(client, response_.constData() + sent,
                                              static_cast<size_t>(response_.size() - sent));
                if (wrote <= 0)
                    break;
                sent += wrote;
            }
            ::close(client);
        }
    }

    QByteArray response_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Page faults the calling thread has taken so far.
long threadFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

QByteArray pullBody() {
    const QByteArray padding(380, 'p');
    QByteArray json = R"({"sync_token":"t2","changes":[)";
    for (int index = 0; index < kChanges; ++index) {
        if (index > 0)
            json += ',';
        const int id = index < kRenamedFullNotes ? index : index + 4000;
        json += R"({"entity":"note","id":"note-)" + QByteArray::number(id) +
                R"(","deleted":false,"updated_at":"2026-01-03T10:00:00.123Z","fields":{"title":"Renamed )" +
                QByteArray::number(index) + ' ' + padding +
                R"(","started_at":"2026-01-02T09:00:00Z","duration_seconds":600,"has_summary":true}})";
    }
    json += "]}";
    return json;
}

std::unique_ptr<WorkspaceStore> openStore(const QString& folder) {
    WorkspaceStore::Environment environment;
    environment.clock = std::make_shared<ManualClock>(at(0));
    WorkspaceCachePolicy policy;
    policy.noteLimitBytes = qint64(1) << 40;
    return std::make_unique<WorkspaceStore>(folder + QStringLiteral("/workspace.sqlite"), std::nullopt,
                                            policy, environment);
}

// 5,000 listed notes, the first 1,000 with a full note of 20 KB.
void fill(WorkspaceStore& store) {
    QList<APIWorkspaceChange> changes;
    for (int index = 0; index < 5000; ++index) {
        APIWorkspaceChange change;
        change.entity = APIWorkspaceEntity::note;
        change.id = noteID(index);
        change.updatedAt = at(index);
        change.fields = {
            {QStringLiteral("title"), APIJSONValue::string(QStringLiteral("Meeting %1").arg(index))},
            {QStringLiteral("started_at"), APIJSONValue::string(QStringLiteral("2026-01-01T09:00:00Z"))},
            {QStringLiteral("duration_seconds"), APIJSONValue::number(1800)},
            {QStringLiteral("has_summary"), APIJSONValue::boolean(index < kRenamedFullNotes)}};
        changes.append(change);
    }
    const quint64 generation = test::runSync(store.syncGeneration(kOwner));
    test::runSync(store.applyPull(kOwner, generation, APIWorkspacePull{changes, QStringLiteral("t1")}));
    for (int index = 0; index < kRenamedFullNotes; ++index) {
        APINote note;
        note.id = noteID(index);
        note.title = QStringLiteral("Meeting %1").arg(index);
        note.startedAt = at(index * 60);
        note.durationSeconds = 1800;
        note.updatedAt = at(index);
        APISummary summary;
        summary.markdown = QString(20 * 1024, QLatin1Char('s'));
        summary.generatedAt = note.updatedAt;
        note.summary = summary;
        test::runSync(store.cacheFullNote(kOwner, note));
    }
}

void BM_SyncOf5MBPull(benchmark::State& state) {
    app();
    const QByteArray body = pullBody();
    CannedHTTPServer server(body);
    QTemporaryDir folder;
    auto store = openStore(folder.path());
    fill(*store);
    QNetworkAccessManager network;
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    auto client = std::make_shared<LiveCorvelAPIClient>(
        APIConfiguration(QUrl(origin + QStringLiteral("/v1")), QUrl(origin)), &network);
    WorkspaceSyncEngine engine(
        client, store.get(), []() -> QCoro::Task<QString> { co_return QStringLiteral("token"); },
        []() -> QCoro::Task<QString> { co_return kOwner; });
    bench::StallProbe probe;
    bench::IdleBaseline idle;
    long faults = 0;
    for (auto _ : state) {
        QElapsedTimer took;
        took.start();
        probe.start();
        const long faultsBefore = threadFaults();
        const WorkspaceSyncResult result = test::runSync(engine.sync(), 120000);
        faults = std::max(faults, threadFaults() - faultsBefore);
        probe.stop();
        const qint64 tookMs = took.elapsed();
        if (result.pulledChangeCount != kChanges)
            state.SkipWithError("the pull did not arrive whole");
        state.PauseTiming();
        idle.measure(tookMs);
        state.ResumeTiming();
    }
    state.counters["body_MB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
    state.counters["longest_stall_ms"] = probe.longestMs();
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
    state.counters["main_thread_faults"] = static_cast<double>(faults);
}
BENCHMARK(BM_SyncOf5MBPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 50 MB of lines of text, not one byte of it JSON.
QByteArray notJSONBody() {
    const QByteArray line = "<p>The service is being updated; please come back later.</p>\n";
    QByteArray body;
    body.reserve(50 * 1024 * 1024 + line.size());
    while (body.size() < 50 * 1024 * 1024)
        body += line;
    return body;
}

void BM_SyncOf50MBPullNotJSON(benchmark::State& state) {
    app();
    const QByteArray body = notJSONBody();
    CannedHTTPServer server(body, "text/html");
    QTemporaryDir folder;
    auto store = openStore(folder.path());
    QNetworkAccessManager network;
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    auto client = std::make_shared<LiveCorvelAPIClient>(
        APIConfiguration(QUrl(origin + QStringLiteral("/v1")), QUrl(origin)), &network);
    WorkspaceSyncEngine engine(
        client, store.get(), []() -> QCoro::Task<QString> { co_return QStringLiteral("token"); },
        []() -> QCoro::Task<QString> { co_return kOwner; });
    bench::StallProbe probe;
    bench::IdleBaseline idle;
    long faults = 0;
    for (auto _ : state) {
        QElapsedTimer took;
        took.start();
        probe.start();
        const long faultsBefore = threadFaults();
        bool failed = false;
        try {
            test::runSync(engine.sync(), 120000);
        } catch (const APIError& error) {
            failed = error.kind() == APIError::Kind::malformedResponse;
        }
        faults = std::max(faults, threadFaults() - faultsBefore);
        probe.stop();
        const qint64 tookMs = took.elapsed();
        if (!failed)
            state.SkipWithError("a pull that is not JSON did not fail as malformed");
        state.PauseTiming();
        idle.measure(tookMs);
        state.ResumeTiming();
    }
    state.counters["body_MB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
    state.counters["longest_stall_ms"] = probe.longestMs();
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
    state.counters["main_thread_faults"] = static_cast<double>(faults);
}
BENCHMARK(BM_SyncOf50MBPullNotJSON)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

} // namespace
