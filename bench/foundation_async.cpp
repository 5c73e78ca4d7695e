// Cost of the async toolkit's building blocks: a result completed and awaited through the event loop,
// and a round trip through a serial worker.
#include "foundation/SerialWorker.h"
#include "foundation/TaskHandle.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

QCoreApplication& app() {
    // QCoreApplication keeps using argc and argv after construction, so they are static like the
    // instance.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

template <typename T>
void drain(const corvel::TaskHandle<T>& handle) {
    // processEvents returns when nothing is pending, so this polls without sleeping; a handle that
    // never finishes hangs the benchmark.
    while (!handle.isFinished())
        QCoreApplication::processEvents();
}

void BM_AsyncResultRoundTrip(benchmark::State& state) {
    app();
    for (auto _ : state) {
        corvel::AsyncResult<int> result;
        auto handle = corvel::TaskHandle<int>::start(
            [result](corvel::CancellationToken) -> QCoro::Task<int> { co_return co_await result; });
        // The coroutine awaits its own captured copy of result, so drain ends only because this
        // value reaches that copy.
        result.setValue(1);
        drain(handle);
    }
}
BENCHMARK(BM_AsyncResultRoundTrip);

void BM_SerialWorkerRoundTrip(benchmark::State& state) {
    app();
    // Built before the loop, so its construction is not timed; it must outlive each task, which
    // captures it by reference.
    corvel::SerialWorker worker(QStringLiteral("bench"));
    for (auto _ : state) {
        auto handle =
            corvel::TaskHandle<int>::start([&worker](corvel::CancellationToken) -> QCoro::Task<int> {
                co_return co_await worker.run([] { return 2; });
            });
        drain(handle);
    }
}
BENCHMARK(BM_SerialWorkerRoundTrip);

} // namespace
