/*
 * Exercises the pending meetings model with its service hooks wired to a synced workspace cache.
 * Each test writes recording rows as another device would, syncs them into the store, refreshes
 * the model from it, and then checks which meetings are listed or which DELETE requests the
 * service logged. `signedInOwner_` is the shared state: the account hook reads it at call time, so
 * changing it in the middle of a test acts as a sign-in or sign-out. A row has to be written,
 * synced and refreshed, in that order, before the model can list it.
 */
#include "detection/pending/PendingMeetingServiceHooks.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/Text.h"
#include "notes/workspace/WorkspaceSyncFixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using corvel::PendingMeetingsModel;
using corvel::PendingMeetingState;
namespace Hooks = corvel::PendingMeetingServiceHooks;

namespace {

// The real workspace cache, filled by a real sync from the stand-in, under the hooks the composition
// root installs; the signed-in account is whoever `signedInOwner_` names.
class PendingMeetingServiceHooksTest : public corvel::test::WorkspaceSyncFixture {
protected:
    void SetUp() override {
        WorkspaceSyncFixture::SetUp();
        model_ = std::make_unique<PendingMeetingsModel>(*clock_, *defaults_);
        Hooks::Account account;
        // An empty owner becomes nullopt, the signed-out answer. The lambda reads the member on
        // every call, so a later change of `signedInOwner_` takes effect without installing the
        // hooks again.
        account.userID = [this]() -> std::optional<QString> {
            return signedInOwner_.isEmpty() ? std::nullopt : std::optional(signedInOwner_);
        };
        account.deviceID = [] { return std::optional<QString>(QStringLiteral("device-1")); };
        account.validAccessToken = tokenProvider();
        Hooks::install(*model_, store(), client_, account);
    }

    void TearDown() override {
        // The model goes before the base teardown, so the hooks installed on it do not outlive
        // what the fixture takes down there.
        model_.reset();
        WorkspaceSyncFixture::TearDown();
    }

    // A recording of `owner` as the service lists it, reaching the cache through a sync.
    QUuid serviceRecording(const QString& owner, const QString& state, const QString& title,
                           const QJsonObject& extra = {}) {
        const QUuid clientID = QUuid::createUuid();
        QJsonObject fields{{QStringLiteral("client_id"), corvel::text::uuidText(clientID)},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("state"), state},
                           {QStringLiteral("dismissed"), false},
                           {QStringLiteral("recoverable"), false},
                           {QStringLiteral("audio_available"), true},
                           {QStringLiteral("accepted_bytes"), 10},
                           {QStringLiteral("started_at"), QStringLiteral("2026-01-01T09:00:00Z")},
                           {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T10:00:00Z")}};
        // `extra` is applied last, and insert replaces the value of a key that is already present,
        // so a test can override a default as well as add a field such as `error`.
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            fields.insert(it.key(), it.value());
        }
        // This edits only the service's side. The row is not in the local store until a sync runs
        // for `owner`.
        workspace_.editFromAnotherDevice(owner, QStringLiteral("recording"), corvel::text::uuidText(clientID),
                                         fields, clock_->now());
        return clientID;
    }

    // The owner stays signed in after the sync, so a refresh that follows runs for the same
    // account until a test changes `signedInOwner_`.
    void syncAs(const QString& owner) {
        signedInOwner_ = owner;
        corvel::test::runSync(engine().sync());
    }

    std::unique_ptr<PendingMeetingsModel> model_;
};

// Five rows go in, four of them for kOwner, and two come out as meetings: the one in processing
// waits for its note, and the one being recorded on laptop-2 is shown as recorded elsewhere. The
// finished row and the one from this device stay rows only.
TEST_F(PendingMeetingServiceHooksTest, MergesTheCachedRowsOfTheSignedInAccount) {
    const QUuid processing =
        serviceRecording(kOwner, QStringLiteral("processing"), QStringLiteral("Design review"));
    const QUuid elsewhere =
        serviceRecording(kOwner, QStringLiteral("recording"), QStringLiteral("Standup"),
                         {{QStringLiteral("source_client_id"), QStringLiteral("laptop-2")}});
    // The source differs from the hook's "device-1" only in letter case. Device identifiers
    // therefore have to match without regard to case, or this recording would be listed as
    // recorded elsewhere.
    const QUuid here = serviceRecording(kOwner, QStringLiteral("recording"), QStringLiteral("Here"),
                                        {{QStringLiteral("source_client_id"), QStringLiteral("DEVICE-1")}});
    serviceRecording(kOwner, QStringLiteral("ready"), QStringLiteral("Done"));
    serviceRecording(kOtherOwner, QStringLiteral("processing"), QStringLiteral("Not mine"));
    syncAs(kOwner);

    corvel::test::runSync(model_->refreshServerRecordings({}));

    EXPECT_EQ(model_->recordingOwnerID(), kOwner);
    // The rows include the finished one and this device's own, which are not listed as meetings.
    // The fifth row belongs to kOtherOwner and must not be counted.
    EXPECT_EQ(model_->recordingRows().size(), 4);
    ASSERT_EQ(model_->meetings().size(), 2);
    // Both meetings have the same start time, so they are compared by identifier in a map and
    // their order in the list does not matter here.
    QMap<QUuid, PendingMeetingState> states;
    for (const auto& meeting : model_->meetings()) {
        states.insert(meeting.id, meeting.state);
    }
    EXPECT_EQ(states,
              (QMap<QUuid, PendingMeetingState>{{processing, PendingMeetingState::awaitingServerNote},
                                                {elsewhere, PendingMeetingState::recordingElsewhere}}));
    EXPECT_FALSE(model_->containsMeeting(here));

    // Signed out: the snapshot is nothing and every service meeting leaves.
    signedInOwner_.clear();
    // No sync runs in between. The list empties because the account hook now answers nullopt when
    // the refresh asks for the user.
    corvel::test::runSync(model_->refreshServerRecordings({}));
    EXPECT_TRUE(model_->meetings().isEmpty());
    EXPECT_EQ(model_->recordingOwnerID(), std::nullopt);
}

TEST_F(PendingMeetingServiceHooksTest, DismissalSendsOneDeleteWithTheOwnersTokenAndMarksTheCache) {
    const QUuid clientID =
        serviceRecording(kOwner, QStringLiteral("failed"), QStringLiteral("Broken"),
                         {{QStringLiteral("error"), QStringLiteral("realtime_final_truncated")}});
    syncAs(kOwner);
    corvel::test::runSync(model_->refreshServerRecordings({}));
    ASSERT_TRUE(model_->containsMeeting(clientID));

    model_->dismissRecording(clientID);
    // Checked before anything spins the event loop: the meeting leaves the list within the call
    // itself, without waiting for the service.
    EXPECT_FALSE(model_->containsMeeting(clientID));
    // The request path carries the identifier in lower case, so the expected path must be built
    // the same way.
    const QString path =
        QStringLiteral("/v1/recordings/") + corvel::text::uuidText(clientID, corvel::text::LetterCase::Lower);
    ASSERT_TRUE(corvel::test::spinUntil([&] { return !service_->requestsTo("DELETE", path).isEmpty(); }));
    // The wide pattern counts deletes of every recording, so a stray request for another
    // identifier would fail the size check too.
    const auto deletes = service_->requestsTo("DELETE", QStringLiteral("/v1/recordings/.*"));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.front().bearerToken(), tokens_.value(kOwner));
    // No further sync runs here, so the row leaves the cached recordings through the dismissal
    // itself.
    ASSERT_TRUE(corvel::test::spinUntil(
        [&] { return corvel::test::runSync(store().cachedRecordings(kOwner)).isEmpty(); }));
    // The stand-in logs the request before it answers: let the answer reach the dismissal, so the
    // model is not torn down with the exchange still waiting.
    corvel::test::spinUntil([] { return false; }, 500);
}

TEST_F(PendingMeetingServiceHooksTest, NoServiceCallAfterSignOut) {
    const QUuid clientID = serviceRecording(kOwner, QStringLiteral("processing"), QStringLiteral("Review"));
    syncAs(kOwner);
    corvel::test::runSync(model_->refreshServerRecordings({}));
    ASSERT_TRUE(model_->containsMeeting(clientID));

    // Without a refresh after the sign-out, the model still lists kOwner's meeting. The dismissal
    // therefore belongs to an owner who is no longer signed in.
    signedInOwner_.clear();
    model_->dismissRecording(clientID);
    // The cache of the owner still learns of it; the service hears nothing without its account.
    ASSERT_TRUE(corvel::test::spinUntil(
        [&] { return corvel::test::runSync(store().cachedRecordings(kOwner)).isEmpty(); }));
    // The predicate is never true, so this simply lets 200 ms pass. Without the pause, a request
    // sent late would be missed by the check below.
    corvel::test::spinUntil([] { return false; }, 200);
    EXPECT_TRUE(service_->requestsTo("DELETE", QStringLiteral("/v1/recordings/.*")).isEmpty());

    // Another account signed in: still not with its token.
    const QUuid second = serviceRecording(kOwner, QStringLiteral("processing"), QStringLiteral("Second"));
    // Signs kOwner in again so that the second recording can reach the cache and be listed.
    syncAs(kOwner);
    corvel::test::runSync(model_->refreshServerRecordings({}));
    // Switching without a refresh leaves kOwner's meeting in the model while the account hook
    // already names kOtherOwner. Dismissing it must not borrow that account's token.
    signedInOwner_ = kOtherOwner;
    model_->dismissRecording(second);
    corvel::test::spinUntil([] { return false; }, 200);
    EXPECT_TRUE(service_->requestsTo("DELETE", QStringLiteral("/v1/recordings/.*")).isEmpty());
}

// Covers the gap between starting a dismissal and having a token: the right account is signed in
// when the dismissal starts, and another one by the time the token arrives. Checking the account
// only before the fetch would let the request through.
TEST_F(PendingMeetingServiceHooksTest, AnAccountSwitchDuringTheTokenFetchSendsNothingWithTheNewToken) {
    const QUuid mine = serviceRecording(kOwner, QStringLiteral("processing"), QStringLiteral("Mine"));
    const QUuid theirs =
        serviceRecording(kOtherOwner, QStringLiteral("processing"), QStringLiteral("Theirs"));
    // Syncing both accounts fills the cache for each, with kOwner last so that it is the one
    // signed in. The later refresh can then list `theirs` without another sync.
    syncAs(kOtherOwner);
    syncAs(kOwner);
    corvel::test::runSync(model_->refreshServerRecordings({}));
    ASSERT_TRUE(model_->containsMeeting(mine));

    // The first token fetch is where another account signs in; it hands out that account's token.
    int fetches = 0;
    Hooks::Account account;
    account.userID = [this]() -> std::optional<QString> {
        return signedInOwner_.isEmpty() ? std::nullopt : std::optional(signedInOwner_);
    };
    account.deviceID = [] { return std::optional<QString>(QStringLiteral("device-1")); };
    account.validAccessToken = [this, &fetches]() -> QCoro::Task<QString> {
        // Only the first fetch switches accounts. The token is looked up after the switch, so
        // kOwner's dismissal is handed kOtherOwner's token.
        if (++fetches == 1) {
            signedInOwner_ = kOtherOwner;
        }
        QString token = tokens_.value(signedInOwner_);
        co_return token;
    };
    // Installing again replaces the hooks from SetUp, so the dismissals below go through the
    // counting token provider.
    Hooks::install(*model_, store(), client_, account);

    model_->dismissRecording(mine);
    // Once the first fetch has run, kOtherOwner is signed in, which the refresh below relies on to
    // list `theirs`.
    ASSERT_TRUE(corvel::test::spinUntil([&] { return fetches == 1; }));
    // The new account's own dismissal goes after it: its request is the bound for the first one's.
    corvel::test::runSync(model_->refreshServerRecordings({}));
    ASSERT_TRUE(model_->containsMeeting(theirs));
    model_->dismissRecording(theirs);
    const QString theirsPath =
        QStringLiteral("/v1/recordings/") + corvel::text::uuidText(theirs, corvel::text::LetterCase::Lower);
    ASSERT_TRUE(
        corvel::test::spinUntil([&] { return !service_->requestsTo("DELETE", theirsPath).isEmpty(); }));
    const auto deletes = service_->requestsTo("DELETE", QStringLiteral("/v1/recordings/.*"));
    ASSERT_EQ(deletes.size(), 1) << "the first owner's recording was dismissed with another account's token";
    // The single delete is the one for `theirs`, so the dismissal of `mine` sent nothing.
    EXPECT_EQ(deletes.front().path, theirsPath);
    // Let the answer reach the dismissal before the model goes.
    ASSERT_TRUE(corvel::test::spinUntil(
        [&] { return corvel::test::runSync(store().cachedRecordings(kOtherOwner)).isEmpty(); }));
}

TEST_F(PendingMeetingServiceHooksTest, ADiscardedRecordingNeverComesBackFromTheServicesListing) {
    // Its live session made the recording known to the service, which lists it once the stream was
    // cut; the app had thrown it away as too short.
    const QUuid discarded =
        serviceRecording(kOwner, QStringLiteral("failed"), QStringLiteral("Too short"),
                         {{QStringLiteral("error"), QStringLiteral("realtime_final_truncated")}});
    const QUuid kept = serviceRecording(kOwner, QStringLiteral("processing"), QStringLiteral("Kept"));
    signedInOwner_ = kOwner;
    // Called before the first sync, when the model does not list the recording yet. The discard
    // has to be remembered by identifier and applied to listings that arrive later.
    model_->discardRecording(discarded);

    // Listed again and again, across an account switch (which forgets the other owner's dismissals).
    for (const QString& owner : {kOwner, kOtherOwner, kOwner}) {
        SCOPED_TRACE(owner.toStdString());
        // The pass for kOtherOwner makes the model change owner, and the third pass offers it the
        // same discarded row again.
        syncAs(owner);
        corvel::test::runSync(model_->refreshServerRecordings({}));
        EXPECT_FALSE(model_->containsMeeting(discarded));
    }
    // The kept recording shows that the last pass did list kOwner's rows, so the discarded one is
    // not absent merely because the list is empty.
    EXPECT_TRUE(model_->containsMeeting(kept));
    // Thrown away here, it is hidden, never deleted from the service.
    EXPECT_TRUE(service_->requestsTo("DELETE", QStringLiteral("/v1/recordings/.*")).isEmpty());
}

TEST_F(PendingMeetingServiceHooksTest, RowsWithACachedNoteAreLeftOut) {
    // The recording and the note below share a client identifier but not a start time: 09:00 for
    // the recording, 08:00 for the note. A difference in start time must not keep the row listed.
    const QUuid noted = serviceRecording(kOwner, QStringLiteral("processing"), QStringLiteral("Has a note"));
    workspace_.editFromAnotherDevice(
        kOwner, QStringLiteral("note"), QStringLiteral("note-1"),
        QJsonObject{
            {QStringLiteral("title"), QStringLiteral("Has a note")},
            {QStringLiteral("client_id"), corvel::text::uuidText(noted, corvel::text::LetterCase::Lower)},
            {QStringLiteral("started_at"), QStringLiteral("2026-01-01T08:00:00Z")},
            {QStringLiteral("duration_seconds"), 600},
            {QStringLiteral("has_summary"), true}},
        clock_->now());
    const QUuid plain = serviceRecording(kOwner, QStringLiteral("processing"), QStringLiteral("No note"));
    syncAs(kOwner);
    corvel::test::runSync(model_->refreshServerRecordings({}));
    ASSERT_EQ(model_->meetings().size(), 1);
    EXPECT_EQ(model_->meetings().front().id, plain);
}

} // namespace
