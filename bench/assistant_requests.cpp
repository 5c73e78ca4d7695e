// Costs of an assistant request's own work: the transcript context of a 3-hour meeting (about 2,500
// turns, 200,000 characters) built whole, the live repository's re-index and snapshots over it,
// and a 20,000-piece answer through the streaming service and `collect`.
#include "api/LiveCorvelAPIClient.h"
#include "assistant/MiddlewareNuvraService.h"
#include "assistant/NuvraContextBuilder.h"
#include "assistant/NuvraContextIndex.h"
#include "assistant/NuvraContextRepository.h"
#include "assistant/SummaryService.h"
#include "foundation/TaskHandle.h"
#include "foundation/UserDefaults.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <benchmark/benchmark.h>

namespace {

using namespace corvel;

// Times the building of question context from a synthetic transcript, updates of an index over it,
// and the consumption of scripted answers, all from inputs made in memory. The repository and
// answer benchmarks call `app()` first and then pass each coroutine to `await`, which runs the Qt
// event loop until the result is there. Answers come from a client that fills its event stream
// before returning it, so the figures hold the services' own work and no network wait.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Runs a coroutine to its end on the calling thread and returns its value. The first handle drives
// the task; a second small coroutine is needed because `handle.result()` can only be read with
// `co_await`. Both lambdas capture locals by reference, which holds because neither loop is left
// before its handle has finished. The application object must exist already.
template <typename T>
T await(QCoro::Task<T> task) {
    // The task is moved out here, so this starter can run only once.
    auto handle = TaskHandle<T>::start([&task](CancellationToken) { return std::move(task); });
    // `processEvents` returns at once when nothing is pending, so this polls without sleeping: no
    // sleep interval is added to the measured time, at the price of a busy core.
    while (!handle.isFinished()) {
        QCoreApplication::processEvents();
    }
    std::optional<T> value;
    auto take = TaskHandle<void>::start(
        [&handle, &value](CancellationToken) -> QCoro::Task<void> { value = co_await handle.result(); });
    while (!take.isFinished()) {
        QCoreApplication::processEvents();
    }
    return std::move(*value);
}

// About 2,500 turns of about 80 characters: a 3-hour meeting.
QList<SpeakerTurn> meetingTurns() {
    static const char* const kTopics[] = {"budget",   "hiring",  "roadmap", "pricing", "launch",
                                          "security", "support", "design",  "billing", "mobile"};
    QList<SpeakerTurn> turns;
    for (int i = 0; i < 2500; ++i) {
        // Four speakers take turns. As 7 and 10 share no factor, `(i * 7) % 10` visits all ten
        // topics in every ten turns: i = 0, 1, 2, 3 gives 0, 7, 4, 1, so budget, design, launch,
        // hiring.
        turns.append({QStringLiteral("Speaker %1").arg(i % 4),
                      QStringLiteral("In turn %1 we went over the %2 plan and agreed on the next step here.")
                          .arg(i)
                          .arg(QString::fromLatin1(kTopics[(i * 7) % 10])),
                      std::nullopt, std::nullopt});
    }
    return turns;
}

// Each turn becomes one "Speaker 0: ..." paragraph, with a blank line between paragraphs and none
// after the last.
QString transcriptOf(const QList<SpeakerTurn>& turns) {
    QStringList lines;
    for (const SpeakerTurn& turn : turns) {
        lines.append(turn.speaker + QStringLiteral(": ") + turn.text);
    }
    return lines.join(QStringLiteral("\n\n"));
}

// Names three of the ten topics in `meetingTurns` (pricing, mobile, launch), so 750 of the 2,500
// turns hold a topic word of the question.
const QString kQuery = QStringLiteral("What did we decide about pricing and the mobile launch?");

void BM_ContextBuilderWithTurns(benchmark::State& state) {
    const QList<SpeakerTurn> turns = meetingTurns();
    const QString transcript = transcriptOf(turns);
    const NuvraContextBuilder builder{18000, 9000};
    for (auto _ : state) {
        benchmark::DoNotOptimize(builder.build(kQuery, transcript, turns, 1, QDateTime()));
    }
    state.counters["characters"] = static_cast<double>(transcript.size());
}
BENCHMARK(BM_ContextBuilderWithTurns)->Unit(benchmark::kMillisecond);

// Same text and limits as `BM_ContextBuilderWithTurns`, but with an empty turn list, so the
// builder has only the transcript string to work from.
void BM_ContextBuilderParagraphs(benchmark::State& state) {
    const QString transcript = transcriptOf(meetingTurns());
    const NuvraContextBuilder builder{18000, 9000};
    for (auto _ : state) {
        benchmark::DoNotOptimize(builder.build(kQuery, transcript, {}, 1, QDateTime()));
    }
}
BENCHMARK(BM_ContextBuilderParagraphs)->Unit(benchmark::kMillisecond);

// The worker's job when the live transcript's last turn grows.
void BM_RepositoryReindexAfterGrowth(benchmark::State& state) {
    QList<SpeakerTurn> turns = meetingTurns();
    const QUuid meeting = QUuid::createUuid();
    NuvraContextIndex index(12);
    qint64 version = 1;
    // The first indexing happens before the loop, so each timed `apply` meets a meeting the index
    // has already been given.
    index.apply(meeting, {transcriptOf(turns), turns, version, QDateTime()});
    const QString lastText = turns.last().text;
    for (auto _ : state) {
        // Rebuilding the transcript, and any copy-on-write detach of `turns`, stays outside the
        // timing.
        state.PauseTiming();
        // Starts again from the saved text, so the turn doesn't lengthen with the iteration count.
        // The first pass appends " word1" and submits it as version 2: the text differs and the
        // version rises every time.
        turns.last().text = lastText + QStringLiteral(" word%1").arg(version);
        NuvraContextIndex::Input input{transcriptOf(turns), turns, ++version, QDateTime()};
        state.ResumeTiming();
        index.apply(meeting, input);
    }
}
BENCHMARK(BM_RepositoryReindexAfterGrowth)->Unit(benchmark::kMillisecond);

// A new question on an indexed transcript, through the repository and its worker.
void BM_RepositorySnapshotMiss(benchmark::State& state) {
    app();
    const QList<SpeakerTurn> turns = meetingTurns();
    const QString transcript = transcriptOf(turns);
    // Declared before the repository that is given it, so it is destroyed after it.
    ManualClock clock;
    NuvraContextRepository repository(12, 0.35, clock);
    const QUuid meeting = QUuid::createUuid();
    int question = 0;
    for (auto _ : state) {
        // The counter makes every question new ("...launch?1", "...launch?2") while meeting,
        // transcript and version stay the same; a repeated question would measure the case of
        // `BM_RepositorySnapshotHit`.
        benchmark::DoNotOptimize(
            await(repository.context(meeting, kQuery + QString::number(++question),
                                     NuvraContextProfile::standard, transcript, turns, 1, QDateTime())));
    }
}
BENCHMARK(BM_RepositorySnapshotMiss)->Unit(benchmark::kMillisecond);

void BM_RepositorySnapshotHit(benchmark::State& state) {
    app();
    const QList<SpeakerTurn> turns = meetingTurns();
    const QString transcript = transcriptOf(turns);
    ManualClock clock;
    NuvraContextRepository repository(12, 0.35, clock);
    const QUuid meeting = QUuid::createUuid();
    // An untimed call with exactly the arguments of the loop, so that every timed request is a
    // repeat. Changing an argument in one place only would turn the first timed call into a miss.
    await(repository.context(meeting, kQuery, NuvraContextProfile::standard, transcript, turns, 1,
                             QDateTime()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(repository.context(meeting, kQuery, NuvraContextProfile::standard,
                                                          transcript, turns, 1, QDateTime())));
    }
}
BENCHMARK(BM_RepositorySnapshotHit)->Unit(benchmark::kMicrosecond);

// A client whose assistant answers are scripted: `pieces` one-word deltas, then the end of the body.
class ScriptedAnswerClient : public LiveCorvelAPIClient {
public:
    ScriptedAnswerClient(QNetworkAccessManager* network, int pieces)
        : LiveCorvelAPIClient(APIConfiguration(QUrl(QStringLiteral("http://127.0.0.1:9/v1")), QUrl()),
                              network)
        , pieces_(pieces) {}

    // Ignores its arguments and sends nothing. All the deltas and the end are queued before the
    // stream is handed over, and each call builds a new stream, so one client serves every
    // iteration.
    std::unique_ptr<APIAssistantEventStream> streamAssistantEvents(QString, QJsonObject,
                                                                   QString) const override {
        auto stream = std::make_unique<APIAssistantEventStream>();
        for (int i = 0; i < pieces_; ++i) {
            stream->push(APIAssistantEvent::delta(QStringLiteral("word ")));
        }
        stream->finish();
        return stream;
    }

private:
    int pieces_;
};

// Takes the stream by value, so the coroutine frame owns it across every suspension. The count
// covers whatever events the service emits, which need not equal the number of pieces.
QCoro::Task<int> drain(std::unique_ptr<NuvraEventStream> stream) {
    int events = 0;
    while (co_await stream->next()) {
        ++events;
    }
    co_return events;
}

void BM_StreamPieces(benchmark::State& state) {
    app();
    QNetworkAccessManager network;
    UserDefaults defaults;
    const auto pieces = static_cast<int>(state.range(0));
    const MiddlewareNuvraService service(
        std::make_shared<ScriptedAnswerClient>(&network, pieces),
        []() -> QCoro::Task<QString> { co_return QStringLiteral("token"); }, &defaults);
    NuvraRequest request;
    request.serverNoteID = QStringLiteral("note");
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(drain(service.stream(request))));
    }
    // Inverted rate, that is, seconds per piece: 20,000 pieces in 10 ms would show as 500 ns.
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(pieces),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Two sizes show how the cost scales: `per_event` stays level when the work is linear and about
// doubles from 20,000 to 40,000 when it is quadratic.
BENCHMARK(BM_StreamPieces)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Feeds the same scripted pieces as `BM_StreamPieces` through `collect`, so the two `per_event`
// figures can be compared at equal sizes.
void BM_CollectPieces(benchmark::State& state) {
    app();
    QNetworkAccessManager network;
    const auto pieces = static_cast<int>(state.range(0));
    const SummaryService summaries{
        std::make_shared<ScriptedAnswerClient>(&network, pieces),
        []() -> QCoro::Task<QString> { co_return QStringLiteral("token"); },
        []() -> QCoro::Task<APIQualityTier> { co_return APIQualityTier::balanced; }};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            await(summaries.collect(QStringLiteral("note"), QStringLiteral("q"), QString(),
                                    APIAssistantRun::Kind::question, APIQualityTier::faster)));
    }
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(pieces),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CollectPieces)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace
