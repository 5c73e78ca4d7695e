#include "MeetingNotesViewModelFixture.h"

#include "account/AccountModel.h"
#include "account/LastUsedSignInMethodStore.h"
#include "account/MemorySessionStore.h"
#include "account/SessionCoordinator.h"
#include "foundation/AsyncResult.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "notices/AppNoticeCenter.h"
#include "prompts/NuvraSkillStore.h"
#include "recording/RecordingStatusModel.h"
#include "support/Coro.h"
#include "support/StandInSignIn.h"
#include "support/TaskOutcome.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace corvel::test {
namespace {

// Keeps the cache's worker on a read of its own until released or destroyed: a read started meanwhile
// waits behind it, so a test sees that read under way. Unheld, a small read may be done before the
// code that started it awaits it, which a loaded machine makes likely.
class CacheWorkerHold {
public:
    CacheWorkerHold(WorkspaceStore& store, const QString& owner) {
        auto started = std::make_shared<QSemaphore>();
        reading_ =
            startTask(store.cachedNotes(owner, [started, gate = gate_](const QList<WorkspaceCachedNote>&) {
                started->release();
                gate->acquire();
                return true;
            }));
        started->acquire();
    }
    CacheWorkerHold(const CacheWorkerHold&) = delete;
    CacheWorkerHold& operator=(const CacheWorkerHold&) = delete;
    ~CacheWorkerHold() { release(); }

    void release() {
        if (!released_) {
            released_ = true;
            gate_->release();
        }
    }

private:
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    std::shared_ptr<TaskOutcome<bool>> reading_;
    bool released_ = false;
};

// A window's session over real parts: the notes folder and workspace cache of the meeting-notes
// fixture, an account on the stand-in whose stored session the open restores, and a manual clock.
class MeetingNotesWindowSessionTest : public MeetingNotesViewModelFixture {
protected:
    void SetUp() override {
        MeetingNotesViewModelFixture::SetUp();
        sessions_ = std::make_shared<MemorySessionStore>();
        status_ = std::make_unique<RecordingStatusModel>(notices_, *defaults_, *clock_);
        seedSignedInSession();
    }

    void TearDown() override {
        // The work a test started ends before the stand-in goes.
        spinUntil([this] { return !engine().isSyncing(kOwner); }, 5000);
        session_.reset();
        spinUntil([] { return false; }, 50);
        account_.reset();
        spinUntil([] { return false; }, 20);
        MeetingNotesViewModelFixture::TearDown();
    }

    void seedSignedInSession() {
        const StandInSignIn signIn = signInDemoAccount(*service_);
        sessions_->session = signIn.stored(clock_->now().addSecs(3600), sessions_->loadOrCreateDeviceID());
    }

    AccountModel& account() {
        if (!account_) {
            coordinator_ = std::make_shared<SessionCoordinator>(client_, sessions_, clock_);
            LastUsedSignInMethodStore methods(
                [this](const QString& key) -> std::optional<QString> {
                    return methodDefaults_.contains(key) ? std::optional(methodDefaults_.value(key))
                                                         : std::nullopt;
                },
                [this](const QString& key, const QString& value) { methodDefaults_.insert(key, value); });
            AccountModel::Environment environment;
            environment.authEmailLanguage = [] { return QStringLiteral("en"); };
            environment.clock = clock_;
            environment.serviceBaseURL = service_->baseURL();
            environment.defaults = defaults_;
            account_ = std::make_unique<AccountModel>(coordinator_, nullptr, &notices_, methods, environment);
        }
        return *account_;
    }

    MeetingNotesWindowSession& makeSession() {
        MeetingNotesWindowSession::Services services;
        services.noteFileWorker = &noteFiles_;
        services.defaults = defaults_.get();
        services.clock = clock_.get();
        services.account = &account();
        services.recordingStatus = status_.get();
        services.windowModel = windowModel_.get();
        services.noticeCenter = &notices_;
        services.workspaceStore = &store();
        services.workspaceSyncEngine = &engine();
        services.workspaceNotesRepository = &repository();
        services.summaryService =
            SummaryService{client_, tokenProvider(),
                           []() -> QCoro::Task<APIQualityTier> { co_return APIQualityTier::balanced; }};
        const QString skills = path(QStringLiteral("nuvra-skills.json"));
        services.skillStoreLocation = [skills] { return skills; };
        session_ = std::make_unique<MeetingNotesWindowSession>(std::move(services));
        return *session_;
    }

    bool waitForSignedIn() {
        return spinUntil(
            [this] { return account().status().kind() == AccountModel::Status::Kind::signedIn; });
    }
    // The sync the open (or the periodic loop) started has been answered.
    bool waitForIdle() {
        return spinUntil(
            [this] { return !engine().isSyncing(kOwner) && !session_->notesModel().isLoading(); });
    }
    // The open's syncs have been answered: the notes' pull, then the skills' pull after their changes
    // are queued.
    bool waitForOpenSyncs(int pullsBefore) {
        return spinUntil([&] { return pulls() >= pullsBefore + 2; }) && waitForIdle();
    }
    // Moves the clock where no sync is due, giving one that would wrongly start the time to show.
    void advance(double seconds) {
        clock_->advance(seconds);
        spinUntil([this] { return !engine().isSyncing(kOwner); });
        spinUntil([] { return false; }, 30);
    }
    // Moves the clock onto a periodic sync: done once its pull reached the stand-in and its answer is
    // in. The sync can start a few turns after the clock moved (the owner is asked first), so that no
    // sync runs right after the move says nothing.
    bool advanceToSync(double seconds, int pullsBefore) {
        clock_->advance(seconds);
        return spinUntil([&] { return pulls() > pullsBefore; }) && waitForIdle();
    }

    AppNoticeCenter notices_;
    std::shared_ptr<MemorySessionStore> sessions_;
    std::shared_ptr<SessionCoordinator> coordinator_;
    QMap<QString, QString> methodDefaults_;
    std::unique_ptr<AccountModel> account_;
    std::unique_ptr<RecordingStatusModel> status_;
    std::unique_ptr<MeetingNotesWindowSession> session_;
};

TEST_F(MeetingNotesWindowSessionTest, SyncsTheOwnersWorkspaceOnlyWhileOpen) {
    MeetingNotesWindowSession& session = makeSession();
    const int before = pulls();
    // Made but not open: no account start, no sync.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(pulls(), before);
    EXPECT_FALSE(session.isOpen());

    int requestsTaken = 0;
    session.open([&] { ++requestsTaken; });
    EXPECT_EQ(requestsTaken, 1);
    ASSERT_TRUE(waitForSignedIn());
    // The sign-in restored by the open syncs the owner's notes and skills at once.
    ASSERT_TRUE(waitForOpenSyncs(before));
    EXPECT_EQ(session.currentOwner(), kOwner);
    EXPECT_EQ(session.skillStore().activeWorkspaceOwnerID(), kOwner);

    // The periodic loop runs while the window is open.
    const int open = pulls();
    ASSERT_TRUE(advanceToSync(60, open));
    EXPECT_EQ(pulls(), open + 1);

    // Closed, nothing syncs any more; reopened, it starts again.
    session.close();
    EXPECT_FALSE(session.isOpen());
    const int closed = pulls();
    advance(60);
    advance(60);
    EXPECT_EQ(pulls(), closed);

    session.open({});
    ASSERT_TRUE(waitForOpenSyncs(closed));
}

TEST_F(MeetingNotesWindowSessionTest, DestroyedWhileASyncIsOnItsWayNothingReachesIt) {
    const int opened = pulls();
    makeSession().open({});
    ASSERT_TRUE(waitForSignedIn());
    ASSERT_TRUE(waitForOpenSyncs(opened));

    // The periodic sync goes out and the stand-in holds its answer back.
    service_->scriptFault("GET", QStringLiteral("/v1/sync"), standin::StandInFault::delay(300));
    const int before = pulls();
    clock_->advance(60);
    ASSERT_TRUE(spinUntil([&] { return pulls() > before; }));
    ASSERT_TRUE(engine().isSyncing(kOwner));

    // The window closes for good mid-await: the answer arrives to nobody.
    session_.reset();
    ASSERT_TRUE(spinUntil([this] { return !engine().isSyncing(kOwner); }));
    spinUntil([] { return false; }, 50);

    // No loop is left to wake.
    const int after = pulls();
    advance(60);
    advance(300);
    EXPECT_EQ(pulls(), after);
}

// The account restored its session before the window was made (the app starts it first): the list's
// first reload starts with the session's model, the open joins it, and the open's sync, which pulls
// nothing new, reads the cache no second time.
TEST_F(MeetingNotesWindowSessionTest, ASignedInSessionReadsTheCacheOnceFromItsMaking) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Stand-up"), at(10));
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Planning"), at(20));
    syncCache();
    runSync(account().start());
    ASSERT_TRUE(waitForSignedIn());
    CacheWorkerHold hold(store(), kOwner);
    clearStatements();

    MeetingNotesWindowSession& session = makeSession();
    EXPECT_TRUE(session.notesModel().isLoading());
    hold.release();
    const int opened = pulls();
    session.open({});
    ASSERT_TRUE(waitForOpenSyncs(opened));
    EXPECT_EQ(session.notesModel().notes().size(), 2);
    EXPECT_EQ(statements().filter(QStringLiteral("has_summary, NULL, pinned")).size(), 1);
}

// Made signed in, the session goes while its first reload still reads: nothing reaches it.
TEST_F(MeetingNotesWindowSessionTest, DestroyedWhileItsFirstReloadReadsNothingReachesIt) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Stand-up"), at(10));
    syncCache();
    runSync(account().start());
    ASSERT_TRUE(waitForSignedIn());
    CacheWorkerHold hold(store(), kOwner);
    ASSERT_TRUE(makeSession().notesModel().isLoading());
    session_.reset();
    hold.release();
    ASSERT_TRUE(spinUntil([] { return QThreadPool::globalInstance()->waitForDone(0); }));
    drainQueuedResumptions();
}

TEST_F(MeetingNotesWindowSessionTest, ASignOutWhileOpenIsFollowedAndTheLoopStops) {
    MeetingNotesWindowSession& session = makeSession();
    // Closed, an account change is left alone: the window takes no selection for it.
    int taken = 0;
    session.followAccount([&] { ++taken; });
    EXPECT_EQ(taken, 0);

    const int opened = pulls();
    session.open({});
    ASSERT_TRUE(waitForSignedIn());
    ASSERT_TRUE(waitForOpenSyncs(opened));

    // Signing out while open: the window takes a waiting selection, the local notes are listed again
    // and the window is told to go back to them.
    int restored = 0;
    QObject::connect(&session, &MeetingNotesWindowSession::localNotesRestored, &session, [&] { ++restored; });
    runSync(account().signOut());
    std::optional<QString> ownerWhenTaken = kOwner;
    session.followAccount([&] {
        ++taken;
        ownerWhenTaken = session.currentOwner();
    });
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(ownerWhenTaken, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return restored == 1; }));
    EXPECT_FALSE(session.hasAIEnhancement());

    // Signed out, once the local list is read again the loop no longer syncs.
    ASSERT_TRUE(waitForIdle());
    const int signedOut = pulls();
    advance(60);
    EXPECT_EQ(pulls(), signedOut);
}

} // namespace
} // namespace corvel::test
