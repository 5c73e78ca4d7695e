/*
 * Checks that two processes can share one cache file, and that a held write lock is waited for up
 * to the busy timeout. The second process is this same test program, started again with a filter
 * that picks one disabled test and with the database path in an environment variable. Parent and
 * child keep in step over pipes: the child prints a word when it is ready or holds the lock, then
 * blocks on stdin until the parent writes "go". Each scenario also checks that no cache file was
 * set aside as damaged.
 */
#include "WorkspaceStoreFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>

namespace corvel::test {
namespace {

// Both processes use this count, so the shared journal must end with 2 * 60 = 120 changes.
constexpr int kEditsEach = 60;

// Journals `count` note edits named "<prefix><i>"; returns how many failed.
int journalEdits(WorkspaceStore& store, const QString& prefix, int count) {
    // Failures are counted rather than thrown on, so one busy error does not end the loop and the
    // child can report a total.
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        try {
            // The prefix keeps the note ids of the two processes apart, so no edit falls on the
            // other's note. The owner must equal `kOwner`, under which the parent later counts
            // both sets.
            runSync(store.enqueueNoteEdit(QStringLiteral("user-demo"), prefix + QString::number(i),
                                          QStringLiteral("Edit %1").arg(i), std::nullopt,
                                          QDateTime::fromSecsSinceEpoch(1767225600 + i, Qt::UTC)));
        } catch (const WorkspaceStoreError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            ++failures;
        }
    }
    return failures;
}

// The second process: waits for the parent's go on stdin, then edits beside it.
TEST(WorkspaceSecondProcess, DISABLED_Run) {
    const QString database = qEnvironmentVariable("CORVEL_WORKSPACE_SHARED_DB");
    ASSERT_FALSE(database.isEmpty());
    WorkspaceStore::Environment environment;
    environment.clock = std::make_shared<ManualClock>();
    WorkspaceStore store(database, std::nullopt, {}, environment);
    // Uses the cache once before reporting, so opening it is already done when the two start to
    // edit.
    runSync(store.cachedNotes(QStringLiteral("user-demo")));
    std::printf("READY\n");
    // Output to a pipe is held in a buffer; without the flush the parent would wait for READY
    // until its time ran out.
    std::fflush(stdout);
    char go[8] = {};
    // Blocks until the parent writes. If the parent ends first, the pipe closes, `fgets` returns
    // null and the test stops without editing.
    ASSERT_NE(std::fgets(go, sizeof go, stdin), nullptr);
    std::printf("FAILURES %d\n", journalEdits(store, QStringLiteral("child-"), kEditsEach));
    std::fflush(stdout);
}

class WorkspaceTwoProcessesTest : public WorkspaceStoreFixture {};

TEST_F(WorkspaceTwoProcessesTest, TwoProcessesEditingOneCacheBothSucceed) {
    // Opens the cache here before the child starts, so this test is about concurrent edits;
    // creation at the same time has its own test below.
    run(store().cachedNotes(kOwner));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVEL_WORKSPACE_SHARED_DB"), databasePath());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WorkspaceSecondProcess.DISABLED_Run"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray output;
    ASSERT_TRUE(spinUntil(
        [&] {
            // Each read takes only what has arrived since the last one, so the pieces are
            // collected until the word is complete.
            output += child.readAllStandardOutput();
            return output.contains("READY");
        },
        60000))
        << child.readAllStandardError().toStdString();
    child.write("go\n");
    ASSERT_TRUE(child.waitForBytesWritten(10000));

    EXPECT_EQ(journalEdits(store(), QStringLiteral("parent-"), kEditsEach), 0);
    // `waitForFinished` returns false for a process that has already ended, so the state is asked
    // first.
    ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(120000));
    output += child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    // The count is printed without leading zeros, so any failure, such as "FAILURES 3", does not
    // match.
    EXPECT_TRUE(output.contains("FAILURES 0")) << output.toStdString();
    EXPECT_EQ(run(store().pendingChanges(kOwner)).size(), 2 * kEditsEach);
    // The pattern wants a dot after "sqlite", so it finds copies set aside but not SQLite's own
    // "workspace.sqlite-wal".
    EXPECT_TRUE(
        QDir(path(QStringLiteral("support"))).entryList({QStringLiteral("workspace.sqlite.*-*")}).isEmpty());
}

// Another connection holds the write lock: a short hold is waited out; one longer than the busy
// timeout fails as busy, with the file left in place.
TEST_F(WorkspaceTwoProcessesTest, AHeldLockIsWaitedForAndOnlyALongHoldFails) {
    // Creates the file and its tables before the second connection locks it, and leaves one
    // pending change that the last check counts.
    run(store().enqueueGroupUpsert(kOwner, QStringLiteral("g"), QStringLiteral("G"), 0, at(1)));
    struct Case {
        const char* name;
        int holdMilliseconds;
        bool succeeds;
    };
    // The second hold outlasts the busy timeout by 3 seconds, so the edit must give up while the
    // lock is still there.
    const Case cases[] = {
        {"released after 300 ms", 300, true},
        {"held past the timeout", SQLiteConnection::kBusyTimeoutMilliseconds + 3000, false},
    };
    int edit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raw other(databasePath());
        // IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the first
        // write.
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
        QTimer release;
        release.setSingleShot(true);
        // The lock is released by a timer on the test's own thread, so waiting for the edit must
        // keep the event loop running.
        QObject::connect(&release, &QTimer::timeout, [&other] { other.exec(QStringLiteral("ROLLBACK")); });
        release.start(c.holdMilliseconds);
        const QString id = QStringLiteral("n%1").arg(++edit);
        auto editing = store().enqueueNoteEdit(kOwner, id, QStringLiteral("T"), std::nullopt, at(2 + edit));
        if (c.succeeds) {
            run(std::move(editing));
        } else {
            const std::optional<WorkspaceStoreError> error = storeError(std::move(editing));
            ASSERT_TRUE(error);
            EXPECT_FALSE(error->isDamagedFile());
            // The low byte of an extended SQLite code is the primary one: SQLITE_BUSY_SNAPSHOT is
            // 517, and 517 & 0xff gives 5, SQLITE_BUSY.
            EXPECT_EQ(error->resultCode() & 0xff, SQLITE_BUSY);
            EXPECT_TRUE(error->errorDescription().contains(QStringLiteral("in use by another process")));
            EXPECT_TRUE(release.isActive()) << "the failure came while the lock was still held";
        }
        // Still active means the timer has not rolled back yet. Doing it twice would fail, as
        // SQLite refuses ROLLBACK outside a transaction.
        if (release.isActive()) {
            release.stop();
            other.exec(QStringLiteral("ROLLBACK"));
        }
    }
    EXPECT_TRUE(
        QDir(path(QStringLiteral("support"))).entryList({QStringLiteral("workspace.sqlite.*-*")}).isEmpty());
    EXPECT_EQ(run(store().cachedGroups(kOwner)).size(), 1);
    EXPECT_EQ(run(store().pendingChanges(kOwner)).size(), 2) << "the group and the edit made after the wait";
}

// The other process of the next test: takes the write lock of a new, empty cache file the way SQLite
// does while it creates the file, says so, and lets go when told.
TEST(WorkspaceCreatingProcess, DISABLED_Run) {
    const QString database = qEnvironmentVariable("CORVEL_WORKSPACE_SHARED_DB");
    ASSERT_FALSE(database.isEmpty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
    // Takes the lock without writing a page, so the file stays at zero bytes, which the parent
    // checks.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::printf("LOCKED\n");
    std::fflush(stdout);
    char go[8] = {};
    ASSERT_NE(std::fgets(go, sizeof go, stdin), nullptr);
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Another process creating the cache holds the write lock of the still empty file: the first
// operation here waits for it instead of failing at once as busy while it switches the file to WAL.
TEST_F(WorkspaceTwoProcessesTest, ANewCacheAnotherProcessIsCreatingIsWaitedFor) {
    // SQLite creates a missing file but not a missing folder, and the store here, not used yet,
    // has not made one.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("support"))));
    QProcess creator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVEL_WORKSPACE_SHARED_DB"), databasePath());
    creator.setProcessEnvironment(environment);
    creator.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=WorkspaceCreatingProcess.DISABLED_Run"),
                   QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(creator.waitForStarted(30000));
    QByteArray output;
    ASSERT_TRUE(spinUntil(
        [&] {
            output += creator.readAllStandardOutput();
            return output.contains("LOCKED");
        },
        60000))
        << creator.readAllStandardError().toStdString();
    // Confirms the starting point: the lock is held and the file has no content yet. With a
    // finished database this would repeat the test above.
    ASSERT_EQ(QFileInfo(databasePath()).size(), 0);
    QTimer release;
    release.setSingleShot(true);
    // The creator is told to let go only 300 ms into the wait, from the event loop that runs while
    // the edit below is pending.
    QObject::connect(&release, &QTimer::timeout, [&creator] { creator.write("go\n"); });
    release.start(300);

    // First use of the store in this test, so opening the file, the switch to WAL and the edit all
    // meet the lock.
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("n1"), QStringLiteral("T"), std::nullopt, at(1)));

    EXPECT_FALSE(release.isActive()) << "the edit went in only once the other process let go";
    ASSERT_TRUE(creator.state() == QProcess::NotRunning || creator.waitForFinished(60000));
    EXPECT_EQ(creator.exitCode(), 0) << creator.readAllStandardError().toStdString();
    EXPECT_EQ(run(store().pendingChanges(kOwner)).size(), 1);
    EXPECT_TRUE(
        QDir(path(QStringLiteral("support"))).entryList({QStringLiteral("workspace.sqlite.*-*")}).isEmpty());
}

} // namespace
} // namespace corvel::test
