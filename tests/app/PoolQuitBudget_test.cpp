/*
 * Checks both ways a wait on a thread pool can end at quit: it returns once the jobs are done, or
 * it ends the whole process when a job is stuck. The second outcome would take the test program
 * with it, so that test starts a copy of itself and judges the copy by its exit status and output.
 * An environment variable carries the pipe's path and also tells the copy which role it plays.
 */
#include "app/PoolQuitBudget.h"

#include "support/TempDirFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel {
namespace {

constexpr char kStuckPipe[] = "CORVEL_TEST_STUCK_PIPE";
// Differs from the 0 and 1 that RUN_ALL_TESTS returns, so the parent can tell a forced exit from
// an ordinary test result.
constexpr int kStuckStatus = 7;

class PoolQuitBudgetTest : public test::TempDirFixture {};

TEST_F(PoolQuitBudgetTest, ReturnsWhenEveryJobEndsInTime) {
    QThreadPool pool;
    std::atomic<int> ran = 0;
    for (int job = 0; job < 4; ++job) {
        pool.start([&ran] { ++ran; });
    }
    PoolQuitBudget::waitOrLeave(pool, 60000, kStuckStatus);
    EXPECT_EQ(ran.load(), 4);
}

// In a child: a job blocked opening a named pipe that nobody writes to never ends by itself.
TEST_F(PoolQuitBudgetTest, LeavesAProcessWhoseJobIsStuck) {
    if (qEnvironmentVariableIsSet(kStuckPipe)) {
        const QByteArray fifo = qgetenv(kStuckPipe);
        // The path is captured by value because the job runs on a pool thread, apart from the
        // scope that started it.
        QThreadPool::globalInstance()->start([fifo] {
            const int fd = ::open(fifo.constData(), O_RDONLY);
            if (fd >= 0) {
                ::close(fd);
            }
        });
        PoolQuitBudget::waitOrLeave(*QThreadPool::globalInstance(), 100, kStuckStatus);
        FAIL() << "the process went on past its stuck job";
        return;
    }
    const QString fifo = path(QStringLiteral("stuck.md"));
    // The pipe must exist before the child starts; on a missing path open() would fail at once and
    // the job would end instead of blocking.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kStuckPipe), fifo);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))});
    ASSERT_TRUE(child.waitForStarted());
    // A generous wait for a child that would otherwise never end; not a measure of its speed.
    const bool ended = child.waitForFinished(120000);
    const QString output = QString::fromUtf8(child.readAll());
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << output.toStdString();
    // Leaving on the budget has to be a real exit; a crash or a kill by signal would show up here
    // as CrashExit.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), kStuckStatus) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("app.pool_stuck"))) << output.toStdString();
}

} // namespace
} // namespace corvel
