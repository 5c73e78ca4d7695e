#include "AppTestPlaces.h"

#include "account/AccountModel.h"
#include "api/APIError.h"
#include "app/AppBootstrapClosures.h"
#include "detection/MeetingDetectionController.h"
#include "detection/calendar/CalendarModel.h"
#include "foundation/SystemClock.h"
#include "notes/workspace/WorkspaceStore.h"
#include "recording/RecordingViewModel.h"
#include "standin/StandInService.h"
#include "support/Coro.h"

#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace corvel {
namespace {

using test::runSync;
using test::spinUntil;

const QString kDemoEmail = QStringLiteral("demo@corvel.test");
const QString kDemoPassword = QStringLiteral("corvel-demo");
const QString kDemoUser = QStringLiteral("user-demo");
const QUuid kRecording = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
const QString kNoteID = QStringLiteral("note-weekly");
const QString kNoteTitle = QStringLiteral("Weekly sync");

// How a closure call ended, as the table compares it.
QString outcomeOf(const std::function<QCoro::Task<std::optional<QString>>()>& call) {
    try {
        const std::optional<QString> value = runSync(call(), 30000);
        // The angle brackets keep these marks apart from the real ids, titles and states that the
        // table also compares.
        return value.value_or(QStringLiteral("<none>"));
    } catch (const APIError& error) {
        return error.kind() == APIError::Kind::notAuthenticated ? QStringLiteral("<notAuthenticated>")
                                                                : QStringLiteral("<APIError>");
    } catch (...) {
        return QStringLiteral("<error>");
    }
}

// The app signed in to the stand-in's demo account, and a workspace cache of its own whose every
// statement is counted and can be held on the cache's thread, so that a test can sign out while a
// closure waits for the cache.
class AppClosuresTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service_.listen());
        // Both addresses must be in place before start() below reads the inputs, and they are
        // known once the service listens.
        places_.road().serviceBaseURL = service_.baseURL();
        places_.road().serviceOrigin = service_.origin();
        app_ = runSync(DivuzoRoredarApp::start(places_.inputs()), 60000);
        account_ = app_->bootstrap().accountModel.get();
        runSync(account_->start(), 30000);
        runSync(account_->signIn(kDemoEmail, kDemoPassword), 30000);
        // Stops here if the sign-in did not take effect; otherwise rows that expect no answer
        // could pass for the wrong reason.
        ASSERT_EQ(AppBootstrapClosures::signedInOwner(account_), kDemoUser);

        WorkspaceStore::Environment environment;
        environment.clock = std::make_shared<SystemClock>();
        // Runs on the cache's thread, while the test reads the counter and sets the flag from its
        // own; that is why both are atomic.
        environment.statementObserver = [this](const QString&) {
            ++statements_;
            if (holding_.load()) {
                // First reports that a statement has been reached, then blocks until the test lets
                // it go on.
                held_.release();
                release_.acquire();
            }
        };
        store_ = std::make_unique<WorkspaceStore>(cache_.filePath(QStringLiteral("workspace.sqlite")),
                                                  std::nullopt, WorkspaceCachePolicy{}, environment);
        APINote note;
        note.id = kNoteID;
        // The lookup by recording finds the note through this id, stored in lower case and without
        // braces.
        note.clientID = kRecording.toString(QUuid::WithoutBraces).toLower();
        note.title = kNoteTitle;
        note.startedAt = QDateTime::currentDateTimeUtc();
        note.updatedAt = note.startedAt;
        // Stored under the demo user, the owner that the signed-in lookups ask for.
        runSync(store_->cacheFullNote(kDemoUser, note), 30000);
        // Forgets the statements spent on opening the cache and storing the note.
        statements_ = 0;
    }

    void TearDown() override {
        // The flag goes down first so that no new statement stops, and the spare permits free one
        // still blocked after a failed test. Only then is the store destroyed.
        holding_ = false;
        release_.release(100);
        store_.reset();
        app_.reset();
    }

    void signOut() { runSync(account_->signOut(), 30000); }

    // Starts `call`, waits until it holds the cache, signs out, then lets the cache answer.
    QString signingOutMidway(const std::function<QCoro::Task<std::optional<QString>>()>& call) {
        // Raised before the call starts, or its first statement could slip past without being
        // held.
        holding_ = true;
        const auto running = test::startTask(call());
        EXPECT_TRUE(spinUntil([this] { return held_.available() > 0; }, 30000)) << "the cache was not asked";
        held_.acquire();
        // Lowered while the cache's thread is still blocked, so statements after this one run
        // freely and the single release below is enough.
        holding_ = false;
        // The closure has already asked for its owner's data and has no answer yet, so the account
        // changes right in the middle of its work.
        signOut();
        release_.release();
        EXPECT_TRUE(spinUntil([&] { return running->done(); }, 30000));
        // There are two layers here, whether the task gave a value and whether that value holds a
        // string; lacking either reads as none.
        return running->value && *running->value ? **running->value : QStringLiteral("<none>");
    }

    // Members are destroyed in reverse order, so the service and the places outlive the app, and
    // the temporary directory outlives the store whose file is in it.
    standin::StandInService service_;
    test::AppTestPlaces places_;
    std::unique_ptr<DivuzoRoredarApp> app_;
    // Becomes null by itself when the app deletes the model.
    QPointer<AccountModel> account_;
    QTemporaryDir cache_;
    std::unique_ptr<WorkspaceStore> store_;
    std::atomic<int> statements_{0};
    std::atomic<bool> holding_{false};
    // Permits here come from the cache's thread and tell the test that a statement is being held.
    QSemaphore held_;
    // Permits here come from the test and let the held statement continue.
    QSemaphore release_;
};

struct ClosureCase {
    const char* name;
    bool signedIn;
    QString expected;
    // Whether the workspace cache may be asked.
    bool asksCache;
    std::function<QCoro::Task<std::optional<QString>>(AppClosuresTest&, DivuzoRoredarApp&, WorkspaceStore&)>
        call;
};

class AppClosuresTableTest : public AppClosuresTest, public ::testing::WithParamInterface<ClosureCase> {};

TEST_P(AppClosuresTableTest, AnswersForTheSignedInOwnerOnly) {
    const ClosureCase& given = GetParam();
    if (!given.signedIn) {
        signOut();
    }
    // Counting starts after any sign-out, so the number covers the closure's own statements.
    statements_ = 0;
    EXPECT_EQ(outcomeOf([&] { return given.call(*this, *app_, *store_); }), given.expected);
    // A true asksCache permits statements but does not demand them; the expected answer has to
    // show that the cache was read.
    if (!given.asksCache) {
        EXPECT_EQ(statements_.load(), 0) << "the cache is not asked";
    }
}

QCoro::Task<std::optional<QString>> noteLookup(AppClosuresTest&, DivuzoRoredarApp& app,
                                               WorkspaceStore& store) {
    // The identifier as the platform prints it, in upper case.
    co_return co_await AppBootstrapClosures::serverNoteLookup(app.bootstrap().accountModel.get(),
                                                              &store)(kRecording);
}

QCoro::Task<std::optional<QString>> titleLookup(AppClosuresTest&, DivuzoRoredarApp& app,
                                                WorkspaceStore& store) {
    // The lookup function is a temporary, and it lives until the whole co_await expression is
    // done, so it is still there while the cache works.
    co_return co_await AppBootstrapClosures::serverNoteTitleLookup(app.bootstrap().accountModel.get(),
                                                                   &store)(kNoteID);
}

QCoro::Task<std::optional<QString>> ownerToken(DivuzoRoredarApp& app, QString owner) {
    // The shared pointer is built on an empty owner: it points at the coordinator but does not
    // keep it alive or delete it. The app must therefore outlive the provider.
    const auto provider = AppBootstrapClosures::ownerBoundToken(
        app.bootstrap().accountModel.get(),
        std::shared_ptr<SessionCoordinator>(std::shared_ptr<void>(), &app.sessionCoordinator()));
    // For an owner who is not signed in this throws, and outcomeOf() turns the error into its
    // mark.
    const QString token = co_await provider(owner);
    // The token's text is not fixed, so the row compares only whether there is one.
    co_return token.isEmpty() ? QStringLiteral("<empty>") : QStringLiteral("<token>");
}

QCoro::Task<std::optional<QString>> finalizationState(DivuzoRoredarApp& app) {
    // When signed out, the error is raised by this co_await and the state below is not reached.
    const APIRecordingFinalizationStatus status =
        co_await app.bootstrap().recordingFinalizationStatusLookup(kRecording);
    co_return APIRecordingFinalizationStatus::stateRawValue(status.state);
}

QCoro::Task<std::optional<QString>> provisionalSummary(DivuzoRoredarApp& app) {
    co_return co_await AppBootstrapClosures::provisionalSummarizer(app.bootstrap().summaryService)(
        kRecording);
}

// Wraps a ready value in a task so that plain calls fit the table too. The value is a copy kept in
// the coroutine's frame; a reference could dangle by the time the task runs.
QCoro::Task<std::optional<QString>> immediately(std::optional<QString> value) {
    co_return value;
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppClosuresTableTest,
    ::testing::Values(
        ClosureCase{"noteLookupSignedIn", true, kNoteID, true, noteLookup},
        ClosureCase{"noteLookupSignedOut", false, QStringLiteral("<none>"), false, noteLookup},
        ClosureCase{"titleLookupSignedIn", true, kNoteTitle, true, titleLookup},
        ClosureCase{"titleLookupSignedOut", false, QStringLiteral("<none>"), false, titleLookup},
        ClosureCase{"ownerTokenOwnAccount", true, QStringLiteral("<token>"), false,
                    [](AppClosuresTest&, DivuzoRoredarApp& app, WorkspaceStore&) {
                        return ownerToken(app, kDemoUser);
                    }},
        ClosureCase{"ownerTokenOtherAccount", true, QStringLiteral("<notAuthenticated>"), false,
                    [](AppClosuresTest&, DivuzoRoredarApp& app, WorkspaceStore&) {
                        // Someone is signed in here, but not the owner asked for; a valid session
                        // alone must not yield a token for another account.
                        return ownerToken(app, QStringLiteral("user-other"));
                    }},
        ClosureCase{"ownerTokenSignedOut", false, QStringLiteral("<notAuthenticated>"), false,
                    [](AppClosuresTest&, DivuzoRoredarApp& app, WorkspaceStore&) {
                        return ownerToken(app, kDemoUser);
                    }},
        ClosureCase{
            "finalizationLookupSignedOut", false, QStringLiteral("<notAuthenticated>"), false,
            [](AppClosuresTest&, DivuzoRoredarApp& app, WorkspaceStore&) { return finalizationState(app); }},
        ClosureCase{
            "provisionalSummarySignedIn", true, QStringLiteral("- The meeting is still being processed"),
            false,
            [](AppClosuresTest&, DivuzoRoredarApp& app, WorkspaceStore&) { return provisionalSummary(app); }},
        ClosureCase{"recordingOwnerSignedIn", true, kDemoUser, false,
                    [](AppClosuresTest&, DivuzoRoredarApp& app, WorkspaceStore&) {
                        return immediately(app.model().recordingOwnerID());
                    }},
        ClosureCase{"recordingOwnerSignedOut", false, QStringLiteral("<none>"), false,
                    [](AppClosuresTest&, DivuzoRoredarApp& app, WorkspaceStore&) {
                        return immediately(app.model().recordingOwnerID());
                    }},
        ClosureCase{"offerRuleWithoutAccount", false, QStringLiteral("true"), false,
                    [](AppClosuresTest&, DivuzoRoredarApp&, WorkspaceStore&) {
                        // The rule is built on a null account model, so the sign-in state plays no
                        // part, and it must still allow the offer.
                        const bool offers = MeetingDetectionController::accountOfferRule(nullptr)();
                        return immediately(offers ? QStringLiteral("true") : QStringLiteral("false"));
                    }},
        ClosureCase{"scheduledMeetingWithoutEvents", true, QStringLiteral("<none>"), false,
                    [](AppClosuresTest&, DivuzoRoredarApp& app, WorkspaceStore&) {
                        const auto meeting = AppBootstrapClosures::scheduledMeetingProvider(
                            app.bootstrap().calendarModel.get())(QDateTime::currentDateTimeUtc());
                        // A meeting would give its title; without one the row reads as none.
                        return immediately(meeting ? std::optional(meeting->title) : std::nullopt);
                    }}),
    [](const auto& generated) { return std::string(generated.param.name); });

// A sign-out while the cache is asked: the answer found for the former owner is not given.
TEST_F(AppClosuresTest, ASignOutWhileTheCacheIsAskedGivesNone) {
    // The note exists and the cache does find it, so none can come only from checking the owner
    // again after the wait.
    EXPECT_EQ(signingOutMidway([this] {
                  return AppBootstrapClosures::serverNoteLookup(account_, store_.get())(kRecording);
              }),
              QStringLiteral("<none>"));
}

TEST_F(AppClosuresTest, ASignOutWhileTheTitleIsReadGivesNone) {
    // The title lookup is a closure of its own, so its check after the wait needs its own test.
    EXPECT_EQ(signingOutMidway([this] {
                  return AppBootstrapClosures::serverNoteTitleLookup(account_, store_.get())(kNoteID);
              }),
              QStringLiteral("<none>"));
}

} // namespace
} // namespace corvel
