/*
 * Checks how recording rows from the service are merged with the local meetings of a model. The
 * first tests call replaceServerRecordings directly and cover which rows are shown, how their
 * state and title are mapped, and how order, selection and dismissals carry over from one merge to
 * the next. The later ones go through refreshServerRecordings, which gets its rows from an
 * asynchronous provider, and check overlapping refreshes and a model destroyed during the wait.
 * Asynchronous work is started as a task, and the test spins until a condition holds before it
 * looks at the result.
 */
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/UserDefaults.h"
#include "support/Coro.h"
#include "support/ManualClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using corvel::APIRecordingFinalizationStatus;
using corvel::APIRecordingItem;
using corvel::PendingMeeting;
using corvel::PendingMeetingFailureRecovery;
using corvel::PendingMeetingsModel;
using corvel::PendingMeetingState;
using corvel::RecordingSnapshot;
using Failure = APIRecordingFinalizationStatus::Failure;
using State = APIRecordingItem::State;

namespace {

// Shared by the rows and several local meetings, so start times tie unless a test shifts one on
// purpose.
const QDateTime kStart(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

// In the processing state such a row passes the filters and is shown, so a test can change one
// field and see the effect of that field alone. The client id is new on every call.
APIRecordingItem row(State state, const QString& title = QStringLiteral("Weekly sync")) {
    APIRecordingItem item;
    item.clientID = QUuid::createUuid();
    item.title = title;
    item.state = state;
    item.startedAt = kStart;
    item.updatedAt = kStart;
    item.audioAvailable = true;
    return item;
}

PendingMeeting localMeeting(const QDateTime& startedAt, const QUuid& clientID) {
    PendingMeeting meeting;
    meeting.id = QUuid::createUuid();
    meeting.startedAt = startedAt;
    meeting.title = QStringLiteral("Local");
    // The client id appears only in the name of the audio file, while the meeting gets an
    // unrelated id of its own. A row can therefore be matched to this meeting only through that
    // file name.
    meeting.sessionAudioURL = QUrl::fromLocalFile(
        QStringLiteral("/rec/") + clientID.toString(QUuid::WithoutBraces) + QStringLiteral(".wav"));
    meeting.state = PendingMeetingState::awaitingServerNote;
    return meeting;
}

class ServerRecordingMergeTest : public ::testing::Test {
protected:
    // Fixes the language before a test builds its model, since the same defaults are also passed
    // when the expected failure message is looked up.
    ServerRecordingMergeTest() { defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }

    corvel::ManualClock clock_;
    corvel::UserDefaults defaults_;
};

// Each case changes one row that would otherwise be shown. The id sets and the device id passed to
// the merge are the same throughout, so the change to the row alone decides.
TEST_F(ServerRecordingMergeTest, SkipsEveryRowThatIsNotShown) {
    const QUuid localRecording = QUuid::createUuid();
    const QUuid listedLocal = QUuid::createUuid();
    const QUuid noted = QUuid::createUuid();
    const struct Case {
        const char* name;
        std::function<void(APIRecordingItem&)> shape;
    } cases[] = {
        {"recorded here, tracked by a marker", [&](APIRecordingItem& r) { r.clientID = localRecording; }},
        {"standing for a listed local meeting", [&](APIRecordingItem& r) { r.clientID = listedLocal; }},
        {"dismissed at the service", [](APIRecordingItem& r) { r.dismissed = true; }},
        {"ready", [](APIRecordingItem& r) { r.state = State::ready; }},
        {"has a note", [](APIRecordingItem& r) { r.noteID = QStringLiteral("note-1"); }},
        {"its note is cached", [&](APIRecordingItem& r) { r.clientID = noted; }},
        {"recording on this device, other letter case",
         [](APIRecordingItem& r) {
             r.state = State::recording;
             // The merge is given device-ABC, which equals this id only when letter case is
             // ignored. A recording row from another device would be shown.
             r.sourceClientID = QStringLiteral("DEVICE-abc");
         }},
        {"no speech and no audio",
         [](APIRecordingItem& r) {
             r.state = State::failed;
             r.error = Failure::noSpeech;
             // The missing audio is what hides the row; the same failure with audio is shown as a
             // failed meeting.
             r.audioAvailable = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The local meeting starts a minute before the row. As newer meetings come first, a row
        // shown by mistake would take the front place and carry a serverClientID.
        PendingMeetingsModel model(clock_, defaults_, {localMeeting(kStart.addSecs(-60), listedLocal)});
        APIRecordingItem item = row(State::processing);
        c.shape(item);
        model.replaceServerRecordings({item}, QStringLiteral("owner"), QStringLiteral("device-ABC"),
                                      {localRecording}, {noted});
        EXPECT_EQ(model.meetings().size(), 1);
        EXPECT_FALSE(model.meetings().front().serverClientID.has_value());
        // Filtering affects the meetings only; the row itself is kept as it was received.
        EXPECT_EQ(model.recordingRows(), (QList<APIRecordingItem>{item}));
    }
}

// Compares whole meetings, so a state that is mapped correctly but brings along a stray error or
// flag still fails.
TEST_F(ServerRecordingMergeTest, MapsRowStatesToMeetings) {
    const struct Case {
        const char* name;
        std::function<void(APIRecordingItem&)> shape;
        std::optional<QString> deviceID;
        PendingMeetingState state;
        bool failed;
        bool noSpeech;
    } cases[] = {
        {"recording elsewhere",
         [](APIRecordingItem& r) {
             r.state = State::recording;
             // With no device id to compare against, a recording row counts as recorded elsewhere
             // whatever its source is.
             r.sourceClientID = QStringLiteral("device-abc");
         },
         std::nullopt, PendingMeetingState::recordingElsewhere, false, false},
        {"recording on another device",
         [](APIRecordingItem& r) {
             r.state = State::recording;
             r.sourceClientID = QStringLiteral("other");
         },
         QStringLiteral("device-abc"), PendingMeetingState::recordingElsewhere, false, false},
        {"processing", [](APIRecordingItem&) {}, std::nullopt, PendingMeetingState::awaitingServerNote, false,
         false},
        {"unknown", [](APIRecordingItem& r) { r.state = State::unknown; }, std::nullopt,
         PendingMeetingState::awaitingServerNote, false, false},
        {"failed in recovery",
         [](APIRecordingItem& r) {
             r.state = State::failed;
             r.error = Failure::truncated;
             // While recovery is pending the failure is held back: the meeting is shown as
             // recovering, without an error message. With the same error and recovery exhausted,
             // the next case becomes a visible failure.
             r.autoRecovery = APIRecordingItem::AutoRecovery::pending;
         },
         std::nullopt, PendingMeetingState::recovering, false, false},
        {"failed, recovery exhausted",
         [](APIRecordingItem& r) {
             r.state = State::failed;
             r.error = Failure::truncated;
             r.autoRecovery = APIRecordingItem::AutoRecovery::exhausted;
         },
         std::nullopt, PendingMeetingState::failed, true, false},
        {"no speech with audio",
         [](APIRecordingItem& r) {
             r.state = State::failed;
             r.error = Failure::noSpeech;
         },
         std::nullopt, PendingMeetingState::failed, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingMeetingsModel model(clock_, defaults_);
        // The padding with spaces and a line break checks that the title is trimmed.
        APIRecordingItem item = row(State::processing, QStringLiteral("  Weekly sync \n"));
        c.shape(item);
        model.replaceServerRecordings({item}, QStringLiteral("owner"), c.deviceID, {}, {});
        ASSERT_EQ(model.meetings().size(), 1);
        PendingMeeting expected;
        expected.id = item.clientID;
        expected.startedAt = kStart;
        // A meeting from the service has no local audio file, so it carries a placeholder built
        // from its client id. That client id also serves as the id of the meeting.
        expected.sessionAudioURL = PendingMeeting::placeholderAudioURL(item.clientID);
        expected.title = QStringLiteral("Weekly sync");
        expected.state = c.state;
        expected.serverClientID = item.clientID;
        // An error message, the dismiss recovery and possibly the no-speech flag belong to failed
        // meetings; for the other states these fields must keep their defaults.
        if (c.failed) {
            expected.errorMessage =
                APIRecordingFinalizationStatus::failureMessage(item.error, std::nullopt, defaults_);
            expected.failureRecovery = PendingMeetingFailureRecovery::dismiss;
            expected.isNoSpeech = c.noSpeech;
        }
        EXPECT_EQ(model.meetings().front(), expected);
    }
}

TEST_F(ServerRecordingMergeTest, BlankTitleGetsTheDefaultTitleOfItsStart) {
    PendingMeetingsModel model(clock_, defaults_);
    // One title holds nothing but white space and the other is a null string. Both are present as
    // values yet have no text left after trimming.
    model.replaceServerRecordings(
        {row(State::processing, QStringLiteral(" \n ")), row(State::processing, QString())},
        QStringLiteral("owner"), std::nullopt, {}, {});
    for (const PendingMeeting& meeting : model.meetings()) {
        EXPECT_EQ(meeting.title, PendingMeetingsModel::defaultTitle(kStart));
    }
    APIRecordingItem untitled = row(State::processing);
    // Here the title is absent rather than empty. The merge replaces the two earlier rows, so the
    // front meeting is this one.
    untitled.title.reset();
    model.replaceServerRecordings({untitled}, QStringLiteral("owner"), std::nullopt, {}, {});
    EXPECT_EQ(model.meetings().front().title, PendingMeetingsModel::defaultTitle(kStart));
}

TEST_F(ServerRecordingMergeTest, MergeReplacesServiceMeetingsKeepsLocalOnesAndOrdersTies) {
    const PendingMeeting local = localMeeting(kStart, QUuid::createUuid());
    PendingMeetingsModel model(clock_, defaults_, {local});
    APIRecordingItem first = row(State::processing, QStringLiteral("First"));
    APIRecordingItem second = row(State::processing, QStringLiteral("Second"));
    APIRecordingItem newer = row(State::processing, QStringLiteral("Newer"));
    // A minute later than the rest, which puts it first although it comes last in the merge.
    newer.startedAt = kStart.addSecs(60);
    model.replaceServerRecordings({first, second, newer}, QStringLiteral("owner"), std::nullopt, {}, {});
    QStringList titles;
    for (const PendingMeeting& meeting : model.meetings()) {
        titles.append(meeting.title);
    }
    // Three meetings share one start time. Among them the local one comes first, and the service
    // rows keep the order in which they were passed.
    EXPECT_EQ(titles, (QStringList{"Newer", "Local", "First", "Second"}));

    // An empty merge takes away the service meetings from the merge before and leaves the local
    // one unchanged.
    model.replaceServerRecordings({}, QStringLiteral("owner"), std::nullopt, {}, {});
    EXPECT_EQ(model.meetings(), (QList<PendingMeeting>{local}));
}

TEST_F(ServerRecordingMergeTest, SelectionSurvivesOnlyWhileItsMeetingIsListed) {
    APIRecordingItem kept = row(State::processing);
    APIRecordingItem gone = row(State::processing);
    PendingMeetingsModel model(clock_, defaults_);
    model.replaceServerRecordings({kept, gone}, QStringLiteral("owner"), std::nullopt, {}, {});
    model.selectMeeting(kept.clientID);
    model.replaceServerRecordings({kept}, QStringLiteral("owner"), std::nullopt, {}, {});
    EXPECT_EQ(model.selectedMeetingID(), kept.clientID);
    // This meeting left with the previous merge. Selecting an id that is not listed clears the
    // current selection instead of leaving it in place.
    model.selectMeeting(gone.clientID);
    EXPECT_EQ(model.selectedMeetingID(), std::nullopt);
    // The selection was just cleared, so it has to be made again before the next merge can drop
    // it.
    model.selectMeeting(kept.clientID);
    model.replaceServerRecordings({gone}, QStringLiteral("owner"), std::nullopt, {}, {});
    EXPECT_EQ(model.selectedMeetingID(), std::nullopt);
}

TEST_F(ServerRecordingMergeTest, DismissalsLastForTheOwnerAndResetWhenItChanges) {
    APIRecordingItem item = row(State::processing);
    PendingMeetingsModel model(clock_, defaults_);
    QList<std::pair<QUuid, std::optional<QString>>> dismissed;
    // Stands in for the request to the service and records what it was asked to dismiss, and for
    // which owner.
    model.setRecordingDismissal(
        [&dismissed](QUuid id, std::optional<QString> owner, corvel::CancellationToken) -> QCoro::Task<void> {
            dismissed.append({id, owner});
            co_return;
        });
    model.replaceServerRecordings({item}, QStringLiteral("alice"), std::nullopt, {}, {});
    model.selectMeeting(item.clientID);
    model.dismissRecording(item.clientID);
    // The meeting leaves the list within the call itself, before the test waits for the dismissal
    // task.
    EXPECT_TRUE(model.meetings().isEmpty());
    // The selection stays though its meeting is gone.
    EXPECT_EQ(model.selectedMeetingID(), item.clientID);
    // The selected id is looked up in the current list, so it yields no meeting while the id
    // itself is still set.
    EXPECT_EQ(model.selectedMeeting(), std::nullopt);
    // The dismissal runs as a task, so its record may arrive after dismissRecording has returned.
    ASSERT_TRUE(corvel::test::spinUntil([&] { return !dismissed.isEmpty(); }));
    EXPECT_EQ(dismissed,
              (QList<std::pair<QUuid, std::optional<QString>>>{{item.clientID, QStringLiteral("alice")}}));

    // The merges run in order on one model. Alice's dismissal still hides the row, the change to
    // bob empties the dismissals and shows it, and a second merge for bob keeps it shown.
    const struct {
        std::optional<QString> owner;
        bool shown;
    } merges[] = {
        {QStringLiteral("alice"), false},
        {QStringLiteral("bob"), true},
        {QStringLiteral("bob"), true},
    };
    for (const auto& merge : merges) {
        model.replaceServerRecordings({item}, merge.owner, std::nullopt, {}, {});
        EXPECT_EQ(model.containsMeeting(item.clientID), merge.shown);
    }
    // Sign-out (no owner) empties the dismissals too.
    model.dismissRecording(item.clientID);
    model.replaceServerRecordings({item}, std::nullopt, std::nullopt, {}, {});
    EXPECT_TRUE(model.dismissedClientIDs().isEmpty());
    EXPECT_TRUE(model.containsMeeting(item.clientID));
}

TEST_F(ServerRecordingMergeTest, DismissRecordingLeavesLocalMeetings) {
    const QUuid clientID = QUuid::createUuid();
    const PendingMeeting local = localMeeting(kStart, clientID);
    PendingMeetingsModel model(clock_, defaults_, {local});
    // The id matches the audio file of the local meeting. The dismissal is remembered, but it
    // removes meetings that came from the service, not local ones.
    model.dismissRecording(clientID);
    EXPECT_EQ(model.meetings(), (QList<PendingMeeting>{local}));
    EXPECT_TRUE(model.dismissedClientIDs().contains(clientID));
}

TEST_F(ServerRecordingMergeTest, ModelDestroyedMidDismissalCancelsIt) {
    // Set when the dismissal's frame is destroyed, however it ended.
    struct FrameEnd {
        bool* ended;
        explicit FrameEnd(bool* flag)
            : ended(flag) {}
        // Copying is ruled out so that the flag is set by the one object in the frame and not by a
        // temporary copy.
        FrameEnd(const FrameEnd&) = delete;
        FrameEnd& operator=(const FrameEnd&) = delete;
        ~FrameEnd() { *ended = true; }
    };
    const APIRecordingItem item = row(State::processing);
    bool started = false;
    bool ended = false;
    bool cancelled = false;
    // Held by pointer so that the test can destroy the model while the dismissal is still waiting.
    auto model = std::make_unique<PendingMeetingsModel>(clock_, defaults_);
    model->setRecordingDismissal(
        [&](QUuid, std::optional<QString>, corvel::CancellationToken token) -> QCoro::Task<void> {
            // Lives in the coroutine frame, so its destructor runs both when the coroutine
            // finishes and when the frame is destroyed while suspended.
            const FrameEnd end(&ended);
            started = true;
            try {
                // The test does not advance this clock, so the hour cannot run out and
                // cancellation through the token is what ends the wait.
                co_await clock_.sleep(3600, token);
            } catch (const corvel::CancellationError&) {
                // Tells a cancelled wait from a frame that was merely destroyed. It is set before
                // the FrameEnd object goes out of scope, so once ended is true this flag has its
                // final value.
                cancelled = true;
            }
        });
    model->replaceServerRecordings({item}, QStringLiteral("owner"), std::nullopt, {}, {});
    model->dismissRecording(item.clientID);
    // A second dismissal while the first waits starts nothing.
    model->dismissRecording(item.clientID);
    ASSERT_TRUE(corvel::test::spinUntil([&] { return started; }));
    EXPECT_FALSE(ended);

    model.reset();
    ASSERT_TRUE(corvel::test::spinUntil([&] { return ended; }));
    EXPECT_TRUE(cancelled);
}

TEST_F(ServerRecordingMergeTest, AutoRecoveryIsReadFromTheFirstRowOfTheClientID) {
    APIRecordingItem pending = row(State::failed);
    pending.autoRecovery = APIRecordingItem::AutoRecovery::pending;
    // A copy, so it has the same client id and differs only in its recovery. If the later row won,
    // the check for this id would give false.
    APIRecordingItem later = pending;
    later.autoRecovery = APIRecordingItem::AutoRecovery::exhausted;
    APIRecordingItem processing = row(State::processing);
    // Pending recovery on a row that has not failed must not be reported as pending.
    processing.autoRecovery = APIRecordingItem::AutoRecovery::pending;
    PendingMeetingsModel model(clock_, defaults_);
    model.replaceServerRecordings({pending, later, processing}, QStringLiteral("owner"), std::nullopt, {},
                                  {});
    EXPECT_TRUE(model.isAutoRecoveryPending(pending.clientID));
    EXPECT_FALSE(model.isAutoRecoveryPending(processing.clientID));
    EXPECT_FALSE(model.isAutoRecoveryPending(QUuid::createUuid()));
}

// Hand-resolved providers: each call waits until the test resolves it.
class HeldProviders {
public:
    // State shared between the test and one waiting call. Both hold it through a shared pointer,
    // so it lives as long as either needs it.
    struct Pending {
        std::optional<RecordingSnapshot> snapshot;
        bool released = false;
    };

    // The returned provider captures this object, which must outlive the calls it started. The
    // tests therefore declare it before the model, so that it is destroyed after the model.
    PendingMeetingsModel::SnapshotProvider snapshotProvider() {
        return [this]() -> QCoro::Task<std::optional<RecordingSnapshot>> {
            const auto call = std::make_shared<Pending>();
            calls_.append(call);
            // Releasing any call advances the shared clock and wakes the others too. Each one
            // checks its own flag and goes back to sleep if it was not the one released.
            while (!call->released) {
                co_await clock_.sleep(1);
            }
            co_return call->snapshot;
        };
    }
    void release(qsizetype index, std::optional<RecordingSnapshot> snapshot) {
        // The snapshot and the flag must be set before the clock moves, because advancing it is
        // what lets the waiting call go on and read them. The index counts calls in the order they
        // were made and must already exist.
        calls_.at(index)->snapshot = std::move(snapshot);
        calls_.at(index)->released = true;
        clock_.advance(1);
    }
    qsizetype callCount() const { return calls_.size(); }

private:
    // Separate from the clock of the fixture, so releasing a call does not move the time the model
    // sees.
    corvel::ManualClock clock_;
    QList<std::shared_ptr<Pending>> calls_;
};

TEST_F(ServerRecordingMergeTest, ARefreshOvertakenByANewerOneIsDropped) {
    HeldProviders held;
    PendingMeetingsModel model(clock_, defaults_);
    model.setRecordingSnapshotProvider(held.snapshotProvider());
    const APIRecordingItem alices = row(State::processing, QStringLiteral("Alice's"));
    const APIRecordingItem bobs = row(State::processing, QStringLiteral("Bob's"));

    auto older = corvel::test::startTask(model.refreshServerRecordings({}));
    auto newer = corvel::test::startTask(model.refreshServerRecordings({}));
    // Both refreshes must have asked for their snapshot before one is released, as the calls are
    // addressed by index: 0 for the older and 1 for the newer.
    ASSERT_TRUE(corvel::test::spinUntil([&] { return held.callCount() == 2; }));
    held.release(1, RecordingSnapshot{QStringLiteral("bob"), std::nullopt, {bobs}});
    ASSERT_TRUE(corvel::test::spinUntil([&] { return newer->done(); }));
    // An id without a row is enough, since a dismissal is remembered even if no meeting matches.
    // Merging alice's snapshot after bob's would change the owner and so empty this set.
    model.dismissRecording(QUuid::createUuid());
    held.release(0, RecordingSnapshot{QStringLiteral("alice"), std::nullopt, {alices}});
    ASSERT_TRUE(corvel::test::spinUntil([&] { return older->done(); }));

    EXPECT_EQ(model.recordingOwnerID(), QStringLiteral("bob"));
    ASSERT_EQ(model.meetings().size(), 1);
    EXPECT_EQ(model.meetings().front().id, bobs.clientID);
    // The dismissal made after the newer merge is still there: the older snapshot reset nothing.
    EXPECT_EQ(model.dismissedClientIDs().size(), 1);
}

TEST_F(ServerRecordingMergeTest, RefreshAsksForNotesOfCandidatesOnlyAndMergesAllRows) {
    const APIRecordingItem candidate = row(State::processing);
    // Failed but without a note id, so the row itself gives no sign of a note and the model has to
    // ask.
    const APIRecordingItem noted = row(State::failed);
    APIRecordingItem withNote = row(State::processing);
    withNote.noteID = QStringLiteral("n");
    const APIRecordingItem ready = row(State::ready);
    PendingMeetingsModel model(clock_, defaults_);
    model.setRecordingSnapshotProvider([&]() -> QCoro::Task<std::optional<RecordingSnapshot>> {
        co_return RecordingSnapshot{
            QStringLiteral("owner"), QStringLiteral("dev"), {candidate, noted, withNote, ready}};
    });
    QList<QList<QUuid>> asked;
    // Records the ids of every query, so the test can see how often the model asked and for which
    // rows.
    model.setNotedClientIDsProvider([&](QList<QUuid> ids) -> QCoro::Task<QSet<QUuid>> {
        asked.append(ids);
        co_return QSet<QUuid>{noted.clientID};
    });
    corvel::test::runSync(model.refreshServerRecordings({}));
    // One query with the two open rows in their original order. The row that already has a note id
    // and the ready one are left out, as neither would be shown anyway.
    EXPECT_EQ(asked, (QList<QList<QUuid>>{{candidate.clientID, noted.clientID}}));
    // The rows left out of the query, and the one found to have a note, are still kept here; only
    // the candidate becomes a meeting.
    EXPECT_EQ(model.recordingRows().size(), 4);
    ASSERT_EQ(model.meetings().size(), 1);
    EXPECT_EQ(model.meetings().front().id, candidate.clientID);

    // No snapshot (signed out): every service meeting leaves, the owner becomes absent.
    model.setRecordingSnapshotProvider(
        []() -> QCoro::Task<std::optional<RecordingSnapshot>> { co_return std::nullopt; });
    corvel::test::runSync(model.refreshServerRecordings({}));
    EXPECT_TRUE(model.meetings().isEmpty());
    EXPECT_EQ(model.recordingOwnerID(), std::nullopt);
}

TEST_F(ServerRecordingMergeTest, ModelDestroyedWhileARefreshWaitsIsLeftAlone) {
    HeldProviders held;
    auto model = std::make_unique<PendingMeetingsModel>(clock_, defaults_);
    model->setRecordingSnapshotProvider(held.snapshotProvider());
    auto refresh = corvel::test::startTask(model->refreshServerRecordings({}));
    ASSERT_TRUE(corvel::test::spinUntil([&] { return held.callCount() == 1; }));
    // The refresh is still suspended in its provider at this point. When it is resumed below, it
    // must notice that the model is gone and finish without merging.
    model.reset();
    held.release(0, RecordingSnapshot{QStringLiteral("owner"), std::nullopt, {row(State::processing)}});
    ASSERT_TRUE(corvel::test::spinUntil([&] { return refresh->done(); }));
    // Being overtaken by the destruction of the model counts as a normal end for the refresh, not
    // as an error.
    EXPECT_FALSE(refresh->error);
}

} // namespace
