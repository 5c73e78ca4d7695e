#include "MeetingNotesViewModelFixture.h"

#include "foundation/AsyncResult.h"
#include "notices/AppNoticeCenter.h"
#include "recording/RecordingStatusModel.h"
#include "support/LogCapture.h"
#include "support/TaskOutcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>

namespace corvel::test {
namespace {

class MeetingNotesSyncTest : public MeetingNotesViewModelFixture {
protected:
    void TearDown() override {
        loop_.cancel();
        releaseListing();
        MeetingNotesViewModelFixture::TearDown();
    }

    // The notes folder, whose listing (on the pool) waits while held: a reload stays under way until
    // the test lets it go on.
    MeetingNotesViewModel& makeModelWithHeldListing() {
        return makeModel(true, [this] {
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
                const QMutexLocker lock(&listingMutex_);
                if (holdListing_) {
                    listingHeld_.release();
                }
                while (holdListing_) {
                    listingReleased_.wait(&listingMutex_);
                }
            }
            return recordings_;
        });
    }
    // Each listing from now on waits; one held earlier counts no more.
    void holdListing() {
        const QMutexLocker lock(&listingMutex_);
        listingHeld_.tryAcquire(listingHeld_.available());
        holdListing_ = true;
    }
    bool waitForHeldListing() {
        return spinUntil([this] { return listingHeld_.tryAcquire(); });
    }
    void releaseListing() {
        const QMutexLocker lock(&listingMutex_);
        holdListing_ = false;
        listingReleased_.wakeAll();
    }
    // The list's reads of the cache since the statements were cleared.
    int listReads() const {
        return static_cast<int>(statements().filter(QStringLiteral("has_summary, NULL, pinned")).size());
    }
    // Every list the model publishes, as its sorted row ids.
    void recordPublishedLists() {
        QObject::connect(model_.get(), &MeetingNotesViewModel::notesChanged, model_.get(), [this] {
            QStringList ids = rowIDs();
            ids.sort();
            published_.append(ids);
        });
    }

    void startLoop(RecordingStatusModel* status = nullptr, const QString& owner = kOwner) {
        loop_ = CancellationSource();
        outcome_ = startTask(model_->runPeriodicSync(status, owner, loop_.token()));
    }
    void stopLoop() {
        loop_.cancel();
        ASSERT_TRUE(spinUntil([&] { return outcome_->done(); }));
    }
    int periodicFailureLines(const LogCapture& log) const {
        return static_cast<int>(log.messages(QStringLiteral("UI"))
                                    .count(QStringLiteral("Periodic workspace sync failed, backing off")));
    }
    // Moves the clock and lets the syncs that fall due reach the stand-in and come back: done once the
    // loop sleeps again (a loop woken leaves the sleepers until its sync is over) and no sync runs.
    void advance(double seconds) {
        const int sleepers = clock_->sleeperCount();
        clock_->advance(seconds);
        ASSERT_TRUE(
            spinUntil([&] { return clock_->sleeperCount() >= sleepers && !engine().isSyncing(kOwner); }));
    }
    // One refresh pass: the clock moves by the interval, the fetch goes out, and its answer is in: the
    // refresh loop sleeps until its next pass again, or it has ended (the summary came, the budget is
    // spent), which also ends the watch over the budget's deadline. Other sleepers (the selection's
    // watchdog) may end on the way, so the loop is told by when it wakes.
    void refreshPass(const QString& id, double interval = 10, const QString& owner = kOwner) {
        const int fetches = noteFetches(id);
        clock_->advance(interval);
        // The loop waits on the fetch now; these are the others due with its next pass.
        const int others = clock_->sleepersDueIn(interval);
        ASSERT_TRUE(spinUntil([&] { return noteFetches(id) > fetches; }));
        const QString key = owner + QLatin1Char(':') + id;
        const auto watched = [&] {
            const auto& budgets = windowModel_->selectedSummaryDiscoveryBudgets().values;
            if (!budgets.contains(key)) {
                return false;
            }
            const auto left = budgets.value(key).deadline - clock_->uptime();
            return clock_->sleepersDueIn(std::chrono::duration<double>(left).count()) > 0;
        };
        ASSERT_TRUE(spinUntil([&] { return clock_->sleepersDueIn(interval) > others || !watched(); }));
    }
    // A retry reloads the note from the service and its button comes back once that reload is
    // shown. The reload is awaited first and the clock then moves by the retry's poll alone: moving
    // it on meanwhile would let the 5 s selection watchdog end the wait with the fetch still on its
    // way, and the test would end with the repository's request outliving the fixture.
    void awaitRetryEnd(int fetchesBefore) {
        ASSERT_TRUE(spinUntil([&] {
            return noteFetches(QStringLiteral("srv-1")) > fetchesBefore &&
                   !model_->isLoadingSelectedContent();
        }));
        ASSERT_TRUE(spinUntil([&] {
            clock_->advance(0.12);
            return !model_->isRetryingSummary();
        }));
    }
    int noteFetches(const QString& id) const {
        return static_cast<int>(service_->requestsTo("GET", QStringLiteral("/v1/notes/") + id).size());
    }
    APINote pendingSummaryNote(const QString& id) {
        APINote note;
        note.id = id;
        note.title = QStringLiteral("Just recorded");
        note.startedAt = at(0);
        note.updatedAt = at(50);
        note.durationSeconds = 60;
        note.transcript = APITranscript{APITranscript::Status::final, {{"Ann", "Friday.", 1.0, 2.0}}};
        note.summaryStatus = APISummaryStatus::generating;
        return note;
    }

    CancellationSource loop_;
    std::shared_ptr<TaskOutcome<void>> outcome_;
    QMutex listingMutex_;
    QWaitCondition listingReleased_;
    bool holdListing_ = false;
    QSemaphore listingHeld_;
    QList<QStringList> published_;
};

// The list read the cache the user sync then found unchanged: reading it again would show the same
// rows and keep the list loading meanwhile. A sync that brought a change still shows it.
TEST_F(MeetingNotesSyncTest, AUserSyncReloadsTheListOnlyWhenItChangedTheCache) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Stand-up"), at(10));
    syncCache();
    makeModelWithHeldListing();
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    ASSERT_EQ(rowIDs(), QStringList{QStringLiteral("workspace:srv-1")});

    clearStatements();
    const int before = pulls();
    runSync(model_->syncWorkspace());
    EXPECT_EQ(pulls(), before + 1);
    EXPECT_FALSE(model_->isLoading());
    EXPECT_EQ(listReads(), 0);

    // Held, the reload the sync starts is still under way when the sync has ended.
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Planning"), at(20));
    holdListing();
    runSync(model_->syncWorkspace());
    EXPECT_TRUE(model_->isLoading());
    releaseListing();
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(listReads(), 1);
    EXPECT_EQ(rowIDs().size(), 2);
    EXPECT_TRUE(rowIDs().contains(QStringLiteral("workspace:srv-2")));
}

// A new owner empties the list, and only the sync lists it again: even one that pulled nothing.
TEST_F(MeetingNotesSyncTest, AUserSyncAfterAnOwnerChangeListsTheCacheEvenWhenItPulledNothing) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Stand-up"), at(10));
    syncCache();
    makeModel(true);
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    model_->setWorkspaceOwner(kOtherOwner);
    model_->setWorkspaceOwner(kOwner);
    ASSERT_TRUE(model_->notes().isEmpty());

    const int before = pulls();
    runSync(model_->syncWorkspace());
    EXPECT_EQ(pulls(), before + 1);
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(rowIDs(), QStringList{QStringLiteral("workspace:srv-1")});
}

// A sync that changed the cache while a reload reads it: the reload under way is not thrown away, it
// publishes what it read, and one more reload shows the sync's change.
TEST_F(MeetingNotesSyncTest, ASyncThatChangedTheCacheFollowsTheReloadUnderWay) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Stand-up"), at(10));
    syncCache();
    makeModelWithHeldListing();
    recordPublishedLists();
    holdListing();
    model_->reloadNotes();
    ASSERT_TRUE(waitForHeldListing());

    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Planning"), at(20));
    runSync(model_->syncWorkspace());
    EXPECT_TRUE(model_->isLoading());
    EXPECT_TRUE(published_.isEmpty());

    releaseListing();
    ASSERT_TRUE(spinUntil([this] { return published_.size() == 2 && !model_->isLoading(); }));
    EXPECT_EQ(published_.at(0), QStringList{QStringLiteral("workspace:srv-1")});
    EXPECT_EQ(published_.at(1),
              (QStringList{QStringLiteral("workspace:srv-1"), QStringLiteral("workspace:srv-2")}));
}

// What replaces or ends the reload under way also ends the reload that was to follow it: an edit's
// reload reads after the sync as well, so the list read before the edit never shows; a new owner's
// list comes from its own sync.
TEST_F(MeetingNotesSyncTest, AnEditOrAnOwnerChangeDuringTheReloadASyncFollowsWins) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Stand-up"), at(10));
    syncCache();
    makeModelWithHeldListing();
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    const MeetingNoteItem archived = model_->notes().at(0);
    recordPublishedLists();

    holdListing();
    model_->reloadNotes();
    ASSERT_TRUE(waitForHeldListing());
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Planning"), at(20));
    runSync(model_->syncWorkspace());
    clearStatements();
    model_->requestArchive(archived);
    // The archive's reload has read the cache; its listing waits with the first reload's.
    ASSERT_TRUE(spinUntil([this] { return listReads() == 1; }));
    releaseListing();
    ASSERT_TRUE(spinUntil([this] { return !published_.isEmpty() && !model_->isLoading(); }));
    EXPECT_EQ(published_, QList<QStringList>{QStringList{QStringLiteral("workspace:srv-2")}});
    EXPECT_EQ(listReads(), 1);

    // An owner change: neither the reload under way nor the one that was to follow publishes.
    published_.clear();
    holdListing();
    model_->reloadNotes();
    ASSERT_TRUE(waitForHeldListing());
    serviceNote(QStringLiteral("srv-3"), QStringLiteral("Retro"), at(30));
    runSync(model_->syncWorkspace());
    ASSERT_TRUE(model_->isLoading());
    model_->setWorkspaceOwner(kOtherOwner);
    ASSERT_EQ(published_, QList<QStringList>{QStringList{}}); // the new owner's empty list
    clearStatements();
    releaseListing();
    ASSERT_TRUE(spinUntil([] { return QThreadPool::globalInstance()->waitForDone(0); }));
    drainQueuedResumptions();
    EXPECT_EQ(published_.size(), 1);
    EXPECT_FALSE(model_->isLoading());
    EXPECT_EQ(listReads(), 0);
}

// The model goes while a reload it was to follow with another is still reading: the answer reaches
// nobody and starts nothing.
TEST_F(MeetingNotesSyncTest, DestroyedWhileAReloadASyncFollowsIsUnderWay) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Stand-up"), at(10));
    syncCache();
    makeModelWithHeldListing();
    holdListing();
    model_->reloadNotes();
    ASSERT_TRUE(waitForHeldListing());
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Planning"), at(20));
    runSync(model_->syncWorkspace());
    ASSERT_TRUE(model_->isLoading());

    model_.reset();
    clearStatements();
    releaseListing();
    ASSERT_TRUE(spinUntil([] { return QThreadPool::globalInstance()->waitForDone(0); }));
    drainQueuedResumptions();
    EXPECT_EQ(listReads(), 0);
}

TEST_F(MeetingNotesSyncTest, SyncsEverySixtySecondsAndBacksOffToThreeHundredAfterAFailure) {
    LogCapture log;
    makeModel(true);
    startLoop();
    const int start = pulls();
    advance(59);
    EXPECT_EQ(pulls(), start);
    advance(1);
    EXPECT_EQ(pulls(), start + 1);

    service_->scriptFault(
        "GET", QStringLiteral("/v1/sync"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down")));
    advance(60);
    const int afterFailure = pulls();
    EXPECT_EQ(afterFailure, start + 2);
    EXPECT_EQ(periodicFailureLines(log), 1);
    advance(299);
    EXPECT_EQ(pulls(), afterFailure);
    advance(1);
    EXPECT_EQ(pulls(), afterFailure + 1);
    advance(60); // recovered: back to 60 s
    EXPECT_EQ(pulls(), afterFailure + 2);
    EXPECT_EQ(periodicFailureLines(log), 1);
    stopLoop();
}

TEST_F(MeetingNotesSyncTest, ADiscoveryDeadlineShortensThePauseAndARefusedAttemptSkipsTheSync) {
    AppNoticeCenter notices;
    RecordingStatusModel status(notices, *defaults_, *clock_);
    makeModel(true);
    // A recording stopped 166 s ago: its discovery window closes 14 s from now.
    status.beginSummaryDiscovery(QUuid::createUuid(), kOwner, clock_->uptime());
    clock_->advance(166);
    startLoop(&status);
    const int start = pulls();
    advance(9);
    EXPECT_EQ(pulls(), start);
    clock_->advance(1); // 10 s, the longest pause while a window is open; the attempt is granted
    ASSERT_TRUE(spinUntil([&] { return pulls() == start + 1; }));
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner) && clock_->sleeperCount() == 1; }));
    EXPECT_EQ(status.summaryDiscoveryWindows().begin()->budget.attempts, 1);
    advance(3);
    EXPECT_EQ(pulls(), start + 1);
    advance(1); // 4 s: the deadline itself, where the window refuses the attempt
    EXPECT_EQ(pulls(), start + 1);
    EXPECT_EQ(status.summaryDiscoveryWindows().begin()->budget.attempts, 1);
    advance(59); // computed afresh without a window: 60 s
    EXPECT_EQ(pulls(), start + 1);
    clock_->advance(1);
    ASSERT_TRUE(spinUntil([&] { return pulls() == start + 2; }));
    stopLoop();
}

TEST_F(MeetingNotesSyncTest, FailedUserSyncAndSummaryRetryWriteTheirLinesOnTheUILogger) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Failed"), at(50));
    syncCache();
    APINote failed = pendingSummaryNote(QStringLiteral("srv-1"));
    failed.summaryStatus = APISummaryStatus::failed;
    serviceFullNote(failed);
    makeModel(true);
    LogCapture log;
    service_->scriptFault(
        "GET", QStringLiteral("/v1/sync"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down")));
    runSync(model_->syncWorkspace());
    ASSERT_TRUE(waitForList()); // the cached notes are listed anyway
    EXPECT_EQ(rowIDs(), QStringList{"workspace:srv-1"});
    EXPECT_EQ(log.messages(QStringLiteral("UI")),
              QStringList{QStringLiteral("Workspace sync failed, showing cached notes")});
    EXPECT_EQ(periodicFailureLines(log), 0);

    model_->setSelectedNoteID(QStringLiteral("workspace:srv-1"));
    ASSERT_TRUE(waitForDetail());
    ASSERT_TRUE(model_->selectedDetail() && model_->selectedDetail()->summaryFailed());
    service_->scriptFault(
        "POST", QStringLiteral("/v1/notes/srv-1/summary"),
        standin::StandInFault::error(500, QStringLiteral("internal"), QStringLiteral("broken")));
    log.clear();
    const int fetches = noteFetches(QStringLiteral("srv-1"));
    model_->retryFailedSummary();
    awaitRetryEnd(fetches);
    EXPECT_EQ(log.messages(QStringLiteral("UI")), QStringList{QStringLiteral("summary.retry_failed")});
    EXPECT_FALSE(model_->errorMessage()); // nothing is shown
}

// One pulled change the cache cannot take (a new note whose start is a number) ends every pull there
// and keeps the token, so the service sends it again; until some pull of the account completed, the
// list cannot say there are no meetings, so the failure stands where the model reports errors.
TEST_F(MeetingNotesSyncTest, AFailedFirstPullShowsItsErrorUntilAPullCompletes) {
    LogCapture log;
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Stand-up"), at(10));
    const auto badNote = [this](const QJsonValue& startedAt, qint64 when) {
        workspace_.editFromAnotherDevice(kOwner, QStringLiteral("note"), QStringLiteral("bad"),
                                         QJsonObject{{QStringLiteral("title"), QStringLiteral("Planning")},
                                                     {QStringLiteral("started_at"), startedAt},
                                                     {QStringLiteral("duration_seconds"), 60}},
                                         at(when));
    };
    badNote(5, 11);
    makeModel(true);

    for (int attempt = 0; attempt < 2; ++attempt) {
        runSync(model_->syncWorkspace());
        ASSERT_TRUE(waitForList());
        EXPECT_EQ(
            model_->errorMessage(),
            QStringLiteral("Your meetings could not be downloaded. Initial note change bad did not include "
                           "complete metadata."));
        EXPECT_TRUE(model_->notes().isEmpty());
    }
    EXPECT_EQ(run(store().syncToken(kOwner)), std::nullopt);
    EXPECT_EQ(log.messages(QStringLiteral("Network"))
                  .filter(QStringLiteral("workspace.pull_change_failed entity=note id=bad"))
                  .size(),
              2);

    badNote(QStringLiteral("2026-01-01T09:00:00Z"), 12);
    runSync(model_->syncWorkspace());
    ASSERT_TRUE(waitForList());
    EXPECT_FALSE(model_->errorMessage());
    EXPECT_EQ(rowIDs().size(), 2);
    EXPECT_TRUE(rowIDs().contains(QStringLiteral("workspace:bad")));

    // Once a pull completed, a failed sync shows nothing: the cached notes stay listed.
    service_->scriptFault(
        "GET", QStringLiteral("/v1/sync"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down")));
    runSync(model_->syncWorkspace());
    ASSERT_TRUE(waitForList());
    EXPECT_FALSE(model_->errorMessage());
    EXPECT_EQ(rowIDs().size(), 2);
}

// A damaged cache is set aside by whichever read meets it first (here the list's), and the list then
// shows the empty new cache. The sync that refills it may be anyone's (a recording's refresh, the
// skills', or the window's own), and the one after pulls nothing new: before, the window stayed without
// the account's notes until a restart.
TEST_F(MeetingNotesSyncTest, ACacheSetAsideIsListedAgainOnceASyncRefillsIt) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Stand-up"), at(10));
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Planning"), at(11));
    syncCache();
    makeModel(true);
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    ASSERT_EQ(rowIDs().size(), 2);
    {
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'z'));
    }
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    ASSERT_TRUE(rowIDs().isEmpty()) << "the list read set the file aside and found the new one empty";

    const WorkspaceSyncResult refill = run(engine().sync());
    ASSERT_EQ(refill.pulledChangeCount, 2);
    EXPECT_TRUE(spinUntil([this] { return rowIDs().size() == 2; })) << rowIDs().join(u',').toStdString();
}

TEST_F(MeetingNotesSyncTest, ASyncHeldAcrossAnOwnerChangeTouchesNothing) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Pulled"), at(50));
    makeModel(true);
    startLoop();
    service_->scriptFault("GET", QStringLiteral("/v1/sync"), standin::StandInFault::delay(300));
    clock_->advance(60);
    ASSERT_TRUE(spinUntil([&] { return engine().isSyncing(kOwner); }));
    model_->setWorkspaceOwner(kOtherOwner);
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    spinUntil([] { return false; }, 200);
    EXPECT_TRUE(model_->notes().isEmpty());
    EXPECT_FALSE(model_->isLoading());
}

TEST_F(MeetingNotesSyncTest, APendingSummaryIsFetchedEveryTenSecondsUntilItArrives) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Just recorded"), at(50));
    syncCache();
    serviceFullNote(pendingSummaryNote(QStringLiteral("srv-1")));
    makeModel(true);
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    model_->setSelectedNoteID(QStringLiteral("workspace:srv-1"));
    ASSERT_TRUE(waitForDetail());
    ASSERT_TRUE(model_->selectedDetail());
    ASSERT_TRUE(model_->selectedDetail()->summaryDiscoveryPending());
    EXPECT_EQ(model_->summaryTabIndicator(), MeetingDetailTabIndicator::InProgress);
    const int opened = noteFetches(QStringLiteral("srv-1"));

    const auto tick = [this] {
        clock_->advance(10);
        spinUntil([] { return false; }, 150);
    };
    refreshPass(QStringLiteral("srv-1"));
    EXPECT_EQ(noteFetches(QStringLiteral("srv-1")), opened + 1);
    refreshPass(QStringLiteral("srv-1"));
    EXPECT_EQ(noteFetches(QStringLiteral("srv-1")), opened + 2);
    APINote ready = pendingSummaryNote(QStringLiteral("srv-1"));
    ready.summary = APISummary{QStringLiteral("Ship on Friday."), at(60), std::nullopt};
    ready.summaryStatus = APISummaryStatus::ready;
    serviceFullNote(ready);
    refreshPass(QStringLiteral("srv-1"));
    EXPECT_EQ(noteFetches(QStringLiteral("srv-1")), opened + 3);
    ASSERT_TRUE(spinUntil([&] { return model_->selectedDetail() && model_->selectedDetail()->summary; }));
    EXPECT_TRUE(model_->summaryArrivedUnseen());
    const auto& budgets = windowModel_->selectedSummaryDiscoveryBudgets().values;
    ASSERT_TRUE(budgets.contains(kOwner + QStringLiteral(":srv-1")));
    EXPECT_TRUE(budgets.value(kOwner + QStringLiteral(":srv-1")).isStopped);
    EXPECT_EQ(budgets.value(kOwner + QStringLiteral(":srv-1")).attempts, 3);
    tick();
    tick();
    EXPECT_EQ(noteFetches(QStringLiteral("srv-1")), opened + 3);
}

TEST_F(MeetingNotesSyncTest, TheBudgetSurvivesReopeningAndIsCappedAtEighteenFetches) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Just recorded"), at(50));
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Other"), at(40));
    syncCache();
    serviceFullNote(pendingSummaryNote(QStringLiteral("srv-1")));
    serviceFullNote(pendingSummaryNote(QStringLiteral("srv-2")));
    refreshInterval_ = 1; // 18 fetches fit well inside the 180 s budget
    makeModel(true);
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    model_->setSelectedNoteID(QStringLiteral("workspace:srv-1"));
    ASSERT_TRUE(waitForDetail());
    for (int i = 0; i < 5; ++i) {
        refreshPass(QStringLiteral("srv-1"), 1);
    }
    const QString key = kOwner + QStringLiteral(":srv-1");
    const auto& budgets = windowModel_->selectedSummaryDiscoveryBudgets().values;
    EXPECT_EQ(budgets.value(key).attempts, 5);
    model_->setSelectedNoteID(QStringLiteral("workspace:srv-2"));
    ASSERT_TRUE(waitForDetail());
    model_->setSelectedNoteID(QStringLiteral("workspace:srv-1"));
    ASSERT_TRUE(waitForDetail());
    refreshPass(QStringLiteral("srv-1"), 1);
    EXPECT_EQ(budgets.value(key).attempts, 6); // the same budget goes on
    for (int i = 0; i < 12; ++i) {
        refreshPass(QStringLiteral("srv-1"), 1);
    }
    EXPECT_EQ(budgets.value(key).attempts, 18);
    const int fetches = noteFetches(QStringLiteral("srv-1"));
    clock_->advance(10);
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(noteFetches(QStringLiteral("srv-1")), fetches);
}

TEST_F(MeetingNotesSyncTest, TwoOwnersOfOneNoteHaveBudgetsOfTheirOwn) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Just recorded"), at(50));
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Just recorded"), at(50), kOtherOwner);
    syncCache();
    serviceFullNote(pendingSummaryNote(QStringLiteral("srv-1")));
    makeModel(true);
    const auto open = [this] {
        model_->reloadNotes();
        ASSERT_TRUE(waitForList());
        model_->setSelectedNoteID(QStringLiteral("workspace:srv-1"));
        ASSERT_TRUE(waitForDetail());
        ASSERT_TRUE(model_->selectedDetail() && model_->selectedDetail()->summaryDiscoveryPending());
    };
    open();
    refreshPass(QStringLiteral("srv-1"));
    refreshPass(QStringLiteral("srv-1"));
    const auto& budgets = windowModel_->selectedSummaryDiscoveryBudgets().values;
    EXPECT_EQ(budgets.value(kOwner + QStringLiteral(":srv-1")).attempts, 2);

    // Another account signs in on this computer and opens its copy of the same note.
    signedInOwner_ = kOtherOwner;
    syncCache();
    startLoop(nullptr, kOtherOwner);
    EXPECT_FALSE(model_->selectedDetail());
    open();
    refreshPass(QStringLiteral("srv-1"), 10, kOtherOwner);
    EXPECT_EQ(budgets.value(kOtherOwner + QStringLiteral(":srv-1")).attempts, 1);
    EXPECT_EQ(budgets.value(kOwner + QStringLiteral(":srv-1")).attempts, 2);
    EXPECT_FALSE(budgets.value(kOtherOwner + QStringLiteral(":srv-1")).isStopped);
    stopLoop();
}

TEST_F(MeetingNotesSyncTest, ARetryOfAFailedSummaryHitsTheRegenerateRoute) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Failed"), at(50));
    syncCache();
    APINote failed = pendingSummaryNote(QStringLiteral("srv-1"));
    failed.summaryStatus = APISummaryStatus::failed;
    serviceFullNote(failed);
    makeModel(true);
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    model_->setSelectedNoteID(QStringLiteral("workspace:srv-1"));
    ASSERT_TRUE(waitForDetail());
    ASSERT_TRUE(model_->selectedDetail()->summaryFailed());
    const int fetches = noteFetches(QStringLiteral("srv-1"));
    model_->retryFailedSummary();
    EXPECT_TRUE(model_->isRetryingSummary());
    model_->retryFailedSummary(); // a second retry while one runs does nothing
    awaitRetryEnd(fetches);
    EXPECT_EQ(service_->requestsTo("POST", "/v1/notes/srv-1/summary").size(), 1);
}

} // namespace
} // namespace corvel::test
