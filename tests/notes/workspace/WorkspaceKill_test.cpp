/*
 * Checks that edits survive a SIGKILL and reach the service exactly once. A parent test starts its
 * own binary again as a helper, which writes two edits to the parent's database file and then
 * idles until it is killed. Environment variables tell the helper its mode, the file, the service
 * and the token. The parent then syncs from the same file, so it can only send what the helper had
 * already stored.
 */
#include "WorkspaceSyncFixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>

namespace corvel::test {
namespace {

// The helper process: journals offline edits (and, in "push" mode, starts a sync), tells the parent
// on stdout, then waits to be killed.
TEST(WorkspaceKillHelper, DISABLED_Run) {
    const QString mode = qEnvironmentVariable("CORVEL_WORKSPACE_HELPER");
    // Without the variables the parent sets, a run by hand stops here.
    ASSERT_FALSE(mode.isEmpty());
    auto clock = std::make_shared<ManualClock>();
    WorkspaceStore::Environment environment;
    environment.clock = clock;
    WorkspaceStore store(qEnvironmentVariable("CORVEL_WORKSPACE_DB"), std::nullopt, {}, environment);
    // Both edits are run to their end before the ready line is printed or a sync starts, so a kill
    // after that point finds them in the journal.
    runSync(store.enqueueNoteEdit(QStringLiteral("user-demo"), QStringLiteral("n1"),
                                  QStringLiteral("Offline"), true,
                                  QDateTime::fromSecsSinceEpoch(1767225700, Qt::UTC)));
    runSync(store.enqueueGroupUpsert(QStringLiteral("user-demo"), QStringLiteral("g1"),
                                     QStringLiteral("Team"), 1,
                                     QDateTime::fromSecsSinceEpoch(1767225701, Qt::UTC)));
    QNetworkAccessManager network;
    const QUrl base(qEnvironmentVariable("CORVEL_WORKSPACE_URL"));
    auto client = std::make_shared<LiveCorvelAPIClient>(APIConfiguration(base, QUrl()), &network);
    const QString token = qEnvironmentVariable("CORVEL_WORKSPACE_TOKEN");
    WorkspaceSyncEngine engine(
        client, &store, [token]() -> QCoro::Task<QString> { co_return token; },
        []() -> QCoro::Task<QString> { co_return QStringLiteral("user-demo"); });
    // Declared outside the branch so that the outcome of the running sync lives as long as the
    // wait below.
    std::shared_ptr<TaskOutcome<WorkspaceSyncResult>> syncing;
    if (mode == QLatin1String("push"))
        syncing = startTask(engine.sync());
    std::printf("HELPER-READY\n");
    // Output to a pipe is normally held in a buffer, so without the flush the parent might not see
    // the line while the helper waits.
    std::fflush(stdout);
    // The condition never holds, so the helper stays alive for the kill, and the time limit ends
    // it if no kill comes.
    spinUntil([] { return false; }, 120000);
}

class WorkspaceKillTest : public WorkspaceSyncFixture {
protected:
    void killHelperWhen(const QString& mode, const std::function<bool(QProcess&)>& ready) {
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVEL_WORKSPACE_HELPER"), mode);
        environment.insert(QStringLiteral("CORVEL_WORKSPACE_DB"), databasePath());
        environment.insert(QStringLiteral("CORVEL_WORKSPACE_URL"), service_->baseURL().toString());
        environment.insert(QStringLiteral("CORVEL_WORKSPACE_TOKEN"), tokens_.value(kOwner));
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::SeparateChannels);
        helper.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=WorkspaceKillHelper.DISABLED_Run"),
                      QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(helper.waitForStarted(30000));
        // The callers' conditions also accept a helper that has already ended, so an early failure
        // shows at once instead of after the full wait.
        ASSERT_TRUE(spinUntil([&] { return ready(helper); }, 120000))
            << helper.readAllStandardError().toStdString();
        helper.kill(); // SIGKILL
        ASSERT_TRUE(helper.waitForFinished(30000));
        // A helper that finished on its own would report a normal exit, and then no kill would
        // have been tested.
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);
    }

    void expectEachChangeHeldOnceAfterReopening() {
        run(engine().sync());
        const standin::StandInWorkspace::Entity* note =
            workspace_.entity(kOwner, QStringLiteral("note"), QStringLiteral("n1"));
        const standin::StandInWorkspace::Entity* group =
            workspace_.entity(kOwner, QStringLiteral("group"), QStringLiteral("g1"));
        ASSERT_TRUE(note && group);
        // A count of 0 would mean that the edit was lost, and 2 that it was applied again after
        // the kill.
        EXPECT_EQ(note->appliedPushes, 1);
        EXPECT_EQ(group->appliedPushes, 1);
        EXPECT_EQ(note->fields.value(QStringLiteral("title")).value, QJsonValue(QStringLiteral("Offline")));
        EXPECT_EQ(workspace_.conflictsReported(), 0);
        EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty());
        EXPECT_EQ(run(store().cachedNote(kOwner, QStringLiteral("n1")))->summary.title,
                  QStringLiteral("Offline"));
        const int pushesBefore = pushes();
        run(engine().sync());
        EXPECT_EQ(pushes(), pushesBefore) << "a second sync sends no push";
    }
};

TEST_F(WorkspaceKillTest, EditsJournalledBeforeAKillReachTheServiceOnce) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Stand-up"), at(1));
    killHelperWhen(QStringLiteral("edit"), [](QProcess& helper) {
        return helper.readAllStandardOutput().contains("HELPER-READY") ||
               helper.state() == QProcess::NotRunning;
    });
    expectEachChangeHeldOnceAfterReopening();
}

TEST_F(WorkspaceKillTest, APushTheServiceAppliedBeforeTheKillIsNotAppliedAgain) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Stand-up"), at(1));
    // The held answer never reaches the helper, so it dies without learning what became of its
    // push, and the parent starts from a journal that was never told of success.
    workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::hold);
    killHelperWhen(QStringLiteral("push"), [this](QProcess& helper) {
        return workspace_.heldPushes() == 1 || helper.state() == QProcess::NotRunning;
    });
    ASSERT_EQ(workspace_.pushes(), 1);
    // The normal answer is restored before the parent syncs, or its own push would be held as
    // well.
    workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::normal);
    workspace_.releaseHeldPushes(); // to a client that is gone
    expectEachChangeHeldOnceAfterReopening();
}

} // namespace
} // namespace corvel::test
