/*
 * Checks a task holder that runs one coroutine per key: the same key is ignored, a new key cancels
 * the running task and starts another, and cancelling or destroying the holder ends the task. The
 * coroutine waits on a manual clock, so each test decides when it goes on. Handles are copied
 * before the holder moves on, so the ended run can still be examined.
 */
#include "foundation/KeyedTask.h"
#include "support/Coro.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

using namespace corvel;

namespace {

// A view-like owner whose keyed task waits on the clock and then writes into the owner, guarded by a
// QPointer as every such body must be.
class KeyedOwner : public QObject {
public:
    explicit KeyedOwner(const ManualClock& clock)
        : clock_(clock) {}

    // Returns true when a run was started and false when the key is unchanged. The clock is
    // captured as its own pointer so the body does not need the owner to reach it.
    bool show(const QString& key) {
        const QPointer<KeyedOwner> self(this);
        const ManualClock* clock = &clock_;
        return task.run(key, [self, clock, key](CancellationToken token) -> QCoro::Task<void> {
            // The body runs up to its first wait inside run(), which is why the tests can check
            // started right after show().
            if (self) {
                self->started << key;
            }
            co_await clock->sleep(1, token);
            if (self) {
                self->finished << key;
            }
        });
    }

    KeyedTask<QString> task;
    QStringList started;
    QStringList finished;

private:
    const ManualClock& clock_;
};

// Runs the task to its end and tells cancellation from a normal finish; an exception of another
// type passes through and fails the test.
bool endedCancelled(const TaskHandle<>& handle) {
    try {
        test::runSync(handle.result());
    } catch (const CancellationError&) {
        return true;
    }
    return false;
}

} // namespace

TEST(KeyedTaskTest, RunsOncePerKeyAndRestartsWhenTheKeyChanges) {
    ManualClock clock;
    KeyedOwner owner(clock);

    EXPECT_TRUE(owner.show(QStringLiteral("a")));
    const TaskHandle<> first = owner.task.handle();
    EXPECT_FALSE(owner.show(QStringLiteral("a")));
    EXPECT_EQ(owner.started, QStringList{QStringLiteral("a")});

    EXPECT_TRUE(owner.show(QStringLiteral("b")));
    EXPECT_TRUE(first.isCancellationRequested());
    EXPECT_TRUE(endedCancelled(first));
    // The first run has already ended without the clock moving, so this step wakes only "b".
    clock.advance(1);
    test::runSync(owner.task.handle().result());
    EXPECT_EQ(owner.started, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(owner.finished, QStringList{QStringLiteral("b")});

    // A finished task is not run again for the same key.
    EXPECT_FALSE(owner.show(QStringLiteral("b")));
    EXPECT_EQ(owner.started.size(), 2);
}

TEST(KeyedTaskTest, CancelForgetsTheKeySoTheSameKeyStartsAgain) {
    ManualClock clock;
    KeyedOwner owner(clock);
    owner.show(QStringLiteral("a"));
    const TaskHandle<> first = owner.task.handle();

    owner.task.cancel();
    // Were the key still held, the next show("a") would be ignored as a repeat.
    EXPECT_FALSE(owner.task.key().has_value());
    EXPECT_TRUE(endedCancelled(first));
    EXPECT_TRUE(owner.show(QStringLiteral("a")));
    clock.advance(1);
    test::runSync(owner.task.handle().result());
    EXPECT_EQ(owner.started, (QStringList{QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_EQ(owner.finished, QStringList{QStringLiteral("a")});
}

TEST(KeyedTaskTest, DestroyingTheOwnerMidAwaitCancelsTheTaskWhichTouchesNothingAfterwards) {
    ManualClock clock;
    auto owner = std::make_unique<KeyedOwner>(clock);
    owner->show(QStringLiteral("a"));
    const TaskHandle<> handle = owner->task.handle();
    // One sleeper shows that the body is suspended in its wait when the owner is destroyed.
    ASSERT_EQ(clock.sleeperCount(), 1);

    owner.reset();
    EXPECT_TRUE(handle.isCancellationRequested());
    // The sleep ends with the cancellation; the body resumes, finds its owner gone and ends.
    EXPECT_TRUE(endedCancelled(handle));
    EXPECT_EQ(clock.sleeperCount(), 0);
    clock.advance(5);
}
