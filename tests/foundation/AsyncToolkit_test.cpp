/*
 * Tests the coroutine helpers: cancellation tokens, real and manual clocks, task handles, shared
 * runs, keyed task tables and a worker thread. Most tests start a coroutine through TaskHandle,
 * which runs it up to its first suspension, then release it by advancing a ManualClock, setting an
 * AsyncResult or cancelling. runSync() then waits for the result from ordinary test code. Objects
 * that a coroutine or a queued task captures by reference have to outlive it, which explains the
 * order of many declarations.
 */
#include "foundation/SerialWorker.h"
#include "foundation/SharedOperation.h"
#include "foundation/SystemClock.h"
#include "foundation/TaskHandle.h"
#include "foundation/TaskTable.h"
#include "support/Coro.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace corvel;
using corvel::test::runSync;
using corvel::test::spinUntil;

namespace {

// How many threads of this process carry `name` (as the system shows it: at most 15 bytes).
int threadsNamed(const QString& name) {
    // The system cuts thread names to 15 bytes, so the wanted name is cut the same way before
    // comparing. The comm files end in a newline, which trimmed() removes.
    const QByteArray shown = name.toUtf8().left(15);
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread may end between the listing and this open; it is then simply not counted.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == shown) {
            ++count;
        }
    }
    return count;
}

// Suspends the caller until the event loop runs the timer, so a body that awaits it cannot finish
// inside start(). The timer's copy of tick shares its state with the one awaited here; otherwise
// setting it would wake nobody.
QCoro::Task<void> yieldOnce() {
    AsyncResult<void> tick;
    QTimer::singleShot(0, [tick]() mutable { tick.setValue(); });
    co_await tick;
}

} // namespace

TEST(CancellationTokenTest, CallbacksRunOnceAndRegistrationsDetach) {
    CancellationSource source;
    int fired = 0;
    int detached = 0;
    // The registration must be kept in a variable, because destroying it detaches the callback, as
    // the inner block shows with its own. The second cancel() does not fire it again.
    auto kept = source.token().onCancel([&] { ++fired; });
    {
        auto dropped = source.token().onCancel([&] { ++detached; });
    }
    source.cancel();
    source.cancel();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(detached, 0);
    EXPECT_TRUE(source.token().isCancelled());
    EXPECT_THROW(source.token().throwIfCancelled(), CancellationError);

    int late = 0;
    auto immediate = source.token().onCancel([&] { ++late; });
    EXPECT_EQ(late, 1) << "registering on a cancelled token runs the callback at once";

    // A default token belongs to no source, so it can be passed where cancelling is not wanted.
    CancellationToken never;
    EXPECT_FALSE(never.canBeCancelled());
    EXPECT_FALSE(never.isCancelled());
}

TEST(CancellationTokenTest, LinkedSourceFollowsParent) {
    CancellationSource parent;
    CancellationSource child(parent.token());
    CancellationSource unrelated;
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_FALSE(unrelated.isCancelled());
    child.cancel(); // cancelling a child never reaches the parent; just must not crash
}

// Whether the second callback is registered before or after the cancel, it must run once: either
// the cancelling thread calls it or onCancel() does so at once. Both threads may count, hence the
// atomic. The rounds are repeated to meet different timings.
TEST(CancellationTokenTest, CancelFromAnotherThreadIsSafe) {
    for (int round = 0; round < 200; ++round) {
        CancellationSource source;
        std::atomic<int> fired{0};
        auto registration = source.token().onCancel([&] { ++fired; });
        std::thread other([&] { source.cancel(); });
        auto second = source.token().onCancel([&] { ++fired; });
        other.join();
        EXPECT_EQ(fired.load(), 2);
    }
}

TEST(SystemClockTest, SleepsAndCancelsPromptly) {
    SystemClock clock;
    const auto before = clock.uptime();
    runSync(clock.sleep(0.02));
    // The bound is 5 ms below the requested 20 ms because a system timer may fire slightly early.
    EXPECT_GE(clock.uptime() - before, std::chrono::milliseconds(15));
    runSync(clock.sleep(-5)); // negative counts as zero

    CancellationSource source;
    // The sleep lasts an hour, so the test can end in time only if cancelling wakes it.
    // handle.cancel() reaches it through the token given to the body.
    auto handle = TaskHandle<void>::start(
        [&clock](CancellationToken token) -> QCoro::Task<void> { co_await clock.sleep(3600, token); });
    QTimer::singleShot(5, [&] {
        source.cancel();
        handle.cancel();
    });
    EXPECT_THROW(runSync(handle.result(), 5000), CancellationError);
    EXPECT_TRUE(handle.isFinished());
}

TEST(SystemClockTest, UptimeIsMonotonicAndNowIsUtc) {
    SystemClock clock;
    const auto a = clock.uptime();
    const auto b = clock.uptime();
    EXPECT_LE(a, b);
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
}

// Each sleep is scheduled only after the one before it has ended, so a single advance() must
// resume the body and pick up the new deadline as it goes: 30, 60 and so on up to 600. Both the
// wake times and the finished handle are checked without running an event loop.
TEST(ManualClockTest, AdvancesTenMinutesOfSleepsInstantly) {
    ManualClock clock;
    const QDateTime start = clock.now();
    std::vector<double> wakeTimes;
    auto handle = TaskHandle<void>::start([&](CancellationToken token) -> QCoro::Task<void> {
        for (int i = 0; i < 20; ++i) {
            co_await clock.sleep(30, token);
            wakeTimes.push_back(clock.uptimeSeconds());
        }
    });
    EXPECT_EQ(clock.sleeperCount(), 1);
    clock.advance(600);
    ASSERT_EQ(wakeTimes.size(), 20u);
    EXPECT_DOUBLE_EQ(wakeTimes.front(), 30);
    EXPECT_DOUBLE_EQ(wakeTimes.back(), 600);
    EXPECT_EQ(clock.now(), start.addSecs(600));
    EXPECT_TRUE(handle.isFinished());
}

// At 4.999 only the sleep of 2 seconds is due. The last millisecond reaches 5, where tags 1 and 3
// wake in the order they were scheduled. The next deadline is given as time left, 9 - 5 = 4, and
// cancelling that sleeper removes it from the clock.
TEST(ManualClockTest, ResumesInDeadlineOrderThenScheduleOrder) {
    ManualClock clock;
    std::vector<int> order;
    auto sleeper = [&](double seconds, int tag) {
        // seconds and tag are copied because they are parameters of sleeper, which returns while
        // the body is still suspended.
        return TaskHandle<void>::start([&, seconds, tag](CancellationToken token) -> QCoro::Task<void> {
            co_await clock.sleep(seconds, token);
            order.push_back(tag);
        });
    };
    auto a = sleeper(5, 1);
    auto b = sleeper(2, 2);
    auto c = sleeper(5, 3);
    auto d = sleeper(9, 4);
    clock.advance(4.999);
    EXPECT_EQ(order, std::vector<int>({2}));
    clock.advance(0.001);
    EXPECT_EQ(order, std::vector<int>({2, 1, 3}));
    EXPECT_NEAR(clock.nextDeadline(), 4, 1e-9);
    d.cancel();
    EXPECT_THROW(runSync(d.result()), CancellationError);
    EXPECT_EQ(clock.sleeperCount(), 0);
}

// Both bodies yield first, so their outcome arrives after start() has returned. The handle keeps
// it, which lets a second await read the same 42.
TEST(TaskHandleTest, ResultValueErrorAndManyAwaiters) {
    auto value = TaskHandle<int>::start([](CancellationToken) -> QCoro::Task<int> {
        co_await yieldOnce();
        co_return 42;
    });
    auto failing = TaskHandle<int>::start([](CancellationToken) -> QCoro::Task<int> {
        co_await yieldOnce();
        throw std::runtime_error("boom");
    });
    EXPECT_FALSE(value.isFinished());
    EXPECT_EQ(runSync(value.result()), 42);
    EXPECT_EQ(runSync(value.result()), 42) << "a finished task can be awaited again";
    EXPECT_THROW(runSync(failing.result()), std::runtime_error);
}

// A lambda's coroutine reads its captures from the lambda object, not from its own frame, so the
// handle has to keep that temporary object alive. After text.reset() the captured pointer is the
// last owner of the string.
TEST(TaskHandleTest, LambdaCapturesOutliveSuspension) {
    auto text = std::make_shared<std::string>("kept");
    auto handle = TaskHandle<std::string>::start([text](CancellationToken) -> QCoro::Task<std::string> {
        co_await yieldOnce();
        co_return *text + "!";
    });
    text.reset();
    EXPECT_EQ(runSync(handle.result()), "kept!");
}

// The clock is never advanced, so only the parent's cancellation can end the sleep.
TEST(TaskHandleTest, ParentTokenCancelsChild) {
    ManualClock clock;
    CancellationSource parent;
    auto handle = TaskHandle<void>::start(
        [&clock](CancellationToken token) -> QCoro::Task<void> { co_await clock.sleep(10, token); },
        parent.token());
    parent.cancel();
    EXPECT_THROW(runSync(handle.result()), CancellationError);
}

TEST(SharedOperationTest, TenCallersShareOneRunAndItsResult) {
    SharedOperation<int> operation;
    int runs = 0;
    // The gate holds the first run open until the ten callers have joined it. Without it the run
    // would end at once and the next caller would start another.
    AsyncResult<int> gate;
    auto start = [&]() -> QCoro::Task<int> {
        ++runs;
        co_return co_await gate;
    };
    std::vector<TaskHandle<int>> callers;
    for (int i = 0; i < 10; ++i)
        callers.push_back(TaskHandle<int>::start(
            [&](CancellationToken) -> QCoro::Task<int> { co_return co_await operation.run(start); }));
    EXPECT_TRUE(operation.isRunning());
    gate.setValue(7);
    for (auto& caller : callers)
        EXPECT_EQ(runSync(caller.result()), 7);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(operation.isRunning());

    // The next call after completion starts a fresh run.
    EXPECT_EQ(runSync(operation.run([&]() -> QCoro::Task<int> {
                  // Counts on from the earlier run: a result of 8 and a count of 2 show that the
                  // old value 7 was not handed out again.
                  ++runs;
                  co_return 8;
              })),
              8);
    EXPECT_EQ(runs, 2);
}

TEST(SharedOperationTest, TenCallersShareOneError) {
    SharedOperation<void> operation;
    int runs = 0;
    AsyncResult<void> gate;
    auto start = [&]() -> QCoro::Task<void> {
        ++runs;
        co_await gate;
    };
    std::vector<TaskHandle<void>> callers;
    for (int i = 0; i < 10; ++i)
        callers.push_back(TaskHandle<void>::start(
            [&](CancellationToken) -> QCoro::Task<void> { co_await operation.run(start); }));
    // The exception is set once on the shared run and has to be thrown again in each caller, not
    // only in the one that started it.
    gate.setException(std::runtime_error("refresh failed"));
    for (auto& caller : callers)
        EXPECT_THROW(runSync(caller.result()), std::runtime_error);
    EXPECT_EQ(runs, 1);
}

TEST(AsyncResultTest, TheQuitDrainEndsAChainOfAwaitersThatOnePassLeavesWaiting) {
    // As at quit: a shared run fails once what it works on is gone, and its caller hears of it one
    // resumption later.
    SharedOperation<int> operation;
    AsyncResult<int> gate;
    bool ended = false;
    auto start = [&]() -> QCoro::Task<int> { co_return co_await gate; };
    auto caller = [&]() -> QCoro::Task<void> {
        try {
            co_await operation.run(start);
        } catch (const std::runtime_error&) {
        }
        ended = true;
    };
    // The call runs at once up to the gate, through operation.run() and start. From here two
    // coroutines wait in a chain: start on the gate, and the caller on the shared run.
    QCoro::Task<void> task = caller();
    gate.setException(std::runtime_error("store gone"));
    // This pass resumes start, which fails and thereby queues the caller's resumption. That new
    // event is left for the drain, which goes on until the caller has set ended.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ended) << "one pass resumes only the first awaiter of the chain";
    EXPECT_EQ(drainQueuedResumptions(), 0);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(operation.isRunning());
}

// The body counts itself before its first suspension, so started shows at once which calls to
// start() ran it. A key is blocked only while its task runs; after the clock reaches 5, "m1" can
// start again.
TEST(TaskTableTest, SecondStartForRunningKeyIsIgnored) {
    ManualClock clock;
    TaskTable<QString> table;
    int started = 0;
    auto body = [&](CancellationToken token) -> QCoro::Task<void> {
        ++started;
        co_await clock.sleep(5, token);
    };
    EXPECT_TRUE(table.start(QStringLiteral("m1"), body));
    EXPECT_FALSE(table.start(QStringLiteral("m1"), body));
    EXPECT_TRUE(table.start(QStringLiteral("m2"), body));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(table.size(), 2u);

    clock.advance(5);
    EXPECT_EQ(table.size(), 0u) << "finished tasks leave the table";
    EXPECT_TRUE(table.start(QStringLiteral("m1"), body));
    EXPECT_EQ(started, 3);
}

TEST(TaskTableTest, CancelAndSynchronousCompletionAndDestruction) {
    ManualClock clock;
    auto table = std::make_unique<TaskTable<int>>();
    // This body finishes inside start(), so the table must cope with a task that ends before its
    // entry is settled.
    EXPECT_TRUE(table->start(1, [](CancellationToken) -> QCoro::Task<void> { co_return; }));
    EXPECT_FALSE(table->contains(1)) << "a task that finished at once is not left behind";

    table->start(2, [&](CancellationToken token) -> QCoro::Task<void> { co_await clock.sleep(100, token); });
    // The handle is taken before cancel(), which removes the entry. It still delivers the outcome
    // afterwards, here and again after the whole table is destroyed.
    auto handle = table->handle(2);
    table->cancel(2);
    EXPECT_FALSE(table->contains(2));
    EXPECT_THROW(runSync(handle.result()), CancellationError);

    table->start(3, [&](CancellationToken token) -> QCoro::Task<void> { co_await clock.sleep(100, token); });
    auto third = table->handle(3);
    table.reset();
    EXPECT_THROW(runSync(third.result()), CancellationError);
}

// The bodies queue their work in loop order as they start, so a worker that takes one task at a
// time must fill order with 0 to 49. The results come back on the main thread, where task 49 gives
// 98.
TEST(SerialWorkerTest, RunsInOrderOffTheMainThreadAndPropagatesErrors) {
    SerialWorker worker(QStringLiteral("test-worker"));
    std::vector<int> order;
    std::mutex mutex;
    QThread* mainThread = QThread::currentThread();
    std::vector<TaskHandle<int>> tasks;
    for (int i = 0; i < 50; ++i) {
        tasks.push_back(TaskHandle<int>::start([&, i](CancellationToken) -> QCoro::Task<int> {
            const int result = co_await worker.run([&, i] {
                EXPECT_NE(QThread::currentThread(), mainThread);
                EXPECT_TRUE(worker.isCurrentThread());
                const std::lock_guard lock(mutex);
                order.push_back(i);
                return i * 2;
            });
            EXPECT_EQ(QThread::currentThread(), mainThread) << "results are awaited on the main thread";
            co_return result;
        }));
    }
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(runSync(tasks[static_cast<size_t>(i)].result()), i * 2);
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);

    EXPECT_THROW(runSync(worker.run([]() -> int { throw std::invalid_argument("bad"); })),
                 std::invalid_argument);
    // A unique_ptr cannot be copied, so this passes only if the result is moved all the way from
    // the worker to the caller.
    auto moved = runSync(worker.run([] { return std::make_unique<int>(5); }));
    EXPECT_EQ(*moved, 5);
}

TEST(SerialWorkerTest, TheThreadStartsWithTheFirstTaskAndGoesWithTheWorker) {
    // The prefix has 12 characters and the remainder at most 3 digits, so the name fits the 15
    // bytes the system keeps. Process 48123 gives "lazy-worker-123".
    const QString name = QStringLiteral("lazy-worker-%1").arg(QCoreApplication::applicationPid() % 1000);
    {
        // Never given a task: no thread, and destroying it waits for nothing.
        SerialWorker idle(name);
        EXPECT_EQ(threadsNamed(name), 0);
    }
    auto worker = std::make_unique<SerialWorker>(name);
    EXPECT_EQ(threadsNamed(name), 0);
    // Work posted from several threads at once starts one thread, and every task runs on it.
    std::atomic<int> ran{0};
    std::atomic<int> offWorker{0};
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i) {
        posters.emplace_back([&] {
            for (int j = 0; j < 25; ++j) {
                worker->post([&] {
                    if (!worker->isCurrentThread()) {
                        ++offWorker;
                    }
                    ++ran;
                });
            }
        });
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    // The posters have joined, so this task runs after their 100. Waiting for it matters: those
    // tasks go through the worker pointer themselves and must be done before reset() clears it.
    EXPECT_EQ(runSync(worker->run([&] { return threadsNamed(name); })), 1);
    worker.reset();
    EXPECT_EQ(ran.load(), 100);
    EXPECT_EQ(offWorker.load(), 0);
    // The thread is detached: it leaves the process list a moment after the worker stops waiting.
    EXPECT_TRUE(spinUntil([&] { return threadsNamed(name) == 0; }));
}

// Leaving the inner block destroys the worker, which has to run what is still queued before it
// returns. The counter lives outside the block, so the tasks can use it until then.
TEST(SerialWorkerTest, DestructionDrainsQueuedTasks) {
    std::atomic<int> ran{0};
    {
        SerialWorker worker(QStringLiteral("drain"));
        for (int i = 0; i < 100; ++i)
            worker.post([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 100);
}
