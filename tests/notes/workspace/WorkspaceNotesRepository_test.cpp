#include "WorkspaceNotes.h"
#include "WorkspaceSyncFixture.h"

#include "account/AccountModelFixture.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QTemporaryDir>

namespace corvel::test {
namespace {

class WorkspaceNotesRepositoryTest : public WorkspaceSyncFixture {
protected:
    // The service's copy of a note, as "notes/<id>" answers it.
    void serviceFullNote(const APINote& note) { service_->data().notes.insert(note.id, note.toJson()); }
    // Counts what the service recorded, so 0 shows that the answer came from the cache and 1 that
    // a single request was enough.
    int noteFetches(const QString& id) const {
        return static_cast<int>(service_->requestsTo("GET", QStringLiteral("/v1/notes/") + id).size());
    }
};

// The full note is stored together with its own summary flag, so row and body agree and a read
// without refresh has no reason to ask the service.
TEST_F(WorkspaceNotesRepositoryTest, ATrustedCachedNoteIsReturnedWithoutARequest) {
    APINote cached = sampleNote(QStringLiteral("n1"), at(0));
    run(store().cacheFullNote(kOwner, cached));
    EXPECT_EQ(run(repository().note(QStringLiteral("n1"), false)), cached);
    EXPECT_EQ(noteFetches(QStringLiteral("n1")), 0);
}

// Each case leaves the cache in a state that must not be served as it stands. The service holds
// the same note under another title, so the title alone tells a fetched answer from a cached one.
TEST_F(WorkspaceNotesRepositoryTest, AnUntrustedOrMissingCopyIsFetchedAndCached) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"only listed",
         [this] {
             run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("n1"), at(0))));
             // The row still lists the note, but its body is gone, so there is nothing complete to
             // return.
             Raw(databasePath()).exec(QStringLiteral("UPDATE workspace_notes SET full_note = NULL"));
         }},
        {"the row has a summary the full note lacks",
         [this] {
             run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("n1"), at(0), false)));
             // The body was cached without a summary; raising the flag by hand makes the row
             // promise more than the body holds.
             Raw(databasePath()).exec(QStringLiteral("UPDATE workspace_notes SET has_summary = 1"));
         }},
        {"a tombstone",
         [this] {
             run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("n1"), at(0))));
             // Queuing the deletion marks the cached row as deleted although its full note was
             // complete a moment before.
             run(store().enqueueDeletion(kOwner, APIWorkspaceEntity::note, QStringLiteral("n1"), at(1)));
         }},
        {"not cached at all", [] {}},
    };
    APINote fresh = sampleNote(QStringLiteral("n1"), at(0));
    fresh.title = QStringLiteral("From the service");
    fresh.audioURL = QUrl(QStringLiteral("https://cdn.corvel.test/a/n1.m4a?signature=SECRET#t=1"));
    fresh.audioFormat = APIAudioFormat::m4a;
    serviceFullNote(fresh);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(store().clearCachePreservingWAL(kOwner));
        // Requests add up over the whole test, so without this the second case would count 2
        // fetches instead of 1.
        service_->clearRequests();
        c.arrange();
        LogCapture logs;
        EXPECT_EQ(run(repository().note(QStringLiteral("n1"), false)).title,
                  QStringLiteral("From the service"));
        EXPECT_EQ(noteFetches(QStringLiteral("n1")), 1);
        const QStringList lines = logs.matching(QStringLiteral("note.audio_metadata"));
        // One fetch writes one metadata line. The URL in it ends at n1.m4a: the signature query
        // and the fragment must not reach the log.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0],
                  QStringLiteral("note.audio_metadata note_id=n1 audio_url=https://cdn.corvel.test/a/n1.m4a "
                                 "audio_format=m4a"));
        // Reading the store directly shows that the fetched note replaced the unusable copy and
        // was not merely returned.
        EXPECT_EQ(run(store().cachedNote(kOwner, QStringLiteral("n1")))->fullNote->title,
                  QStringLiteral("From the service"));
    }
}

// The copy is made untrusted first, because a trusted one would be returned for the second call
// without trying the network at all. Both the refresh and the plain read must then fall back to
// it.
TEST_F(WorkspaceNotesRepositoryTest, OfflineTheCachedCopyStandsInEvenForARefresh) {
    APINote cached = sampleNote(QStringLiteral("n1"), at(0), false);
    run(store().cacheFullNote(kOwner, cached));
    Raw(databasePath()).exec(QStringLiteral("UPDATE workspace_notes SET has_summary = 1")); // untrusted
    // The network layer resends a request whose connection dropped, so every attempt drops.
    service_->scriptFault("GET", QStringLiteral("/v1/notes/.*"), standin::StandInFault::drop(), 100);
    EXPECT_EQ(run(repository().note(QStringLiteral("n1"), true)), cached);
    EXPECT_EQ(run(repository().note(QStringLiteral("n1"), false)), cached);

    try {
        // With no copy to fall back on, the transport error has to reach the caller instead of an
        // empty note.
        run(repository().note(QStringLiteral("uncached"), true));
        ADD_FAILURE() << "expected the request's error";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Kind::transport);
    }

    // The scripted drops match every note path, so they must go before n2 can be fetched. That
    // note has no audio, which the log line spells out as none for both fields.
    service_->clearFaults();
    LogCapture logs;
    APINote silent = sampleNote(QStringLiteral("n2"), at(0));
    serviceFullNote(silent);
    run(repository().note(QStringLiteral("n2"), true));
    EXPECT_EQ(logs.matching(QStringLiteral("note.audio_metadata")),
              QStringList{QStringLiteral("note.audio_metadata note_id=n2 audio_url=none audio_format=none")});
}

TEST_F(WorkspaceNotesRepositoryTest, PlaybackUsesTheCachedAudioFileOnlyWhileItExists) {
    APINote note = sampleNote(QStringLiteral("n1"), at(0));
    // The note has no audio URL yet, so the answer is empty before any row or file matters.
    EXPECT_EQ(run(repository().cachedPlaybackPath(note)), std::nullopt) << "no audio URL, no lookup";
    note.audioURL = QUrl(QStringLiteral("https://cdn.corvel.test/n1.m4a"));
    QDir().mkpath(audioDirectory());
    QFile file(audioDirectory() + QStringLiteral("/n1.m4a"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Any store call opens the database and creates its tables; the raw INSERT below needs them to
    // exist.
    run(store().cachedNotes(kOwner));
    Raw(databasePath())
        .exec(QStringLiteral("INSERT INTO workspace_audio_cache VALUES ('user-demo', 'n1', 'n1.m4a', 0, 0)"));
    EXPECT_EQ(run(repository().cachedPlaybackPath(note)), file.fileName());
    // The cache row stays while its file goes, so a row alone must not yield a path.
    file.remove();
    EXPECT_EQ(run(repository().cachedPlaybackPath(note)), std::nullopt);
    // An empty owner stands for nobody signed in, and cached audio belongs to an owner.
    signedInOwner_.clear();
    EXPECT_EQ(run(repository().cachedPlaybackPath(note)), std::nullopt);
}

// Destroys the repository while its coroutine is suspended on a reply delayed by 200 ms. The task
// must not depend on the repository object once it resumes, and still has to deliver the note.
TEST_F(WorkspaceNotesRepositoryTest, TheRepositoryMayGoWhileItWaitsForTheService) {
    service_->scriptFault("GET", QStringLiteral("/v1/notes/.*"), standin::StandInFault::delay(200));
    serviceFullNote(sampleNote(QStringLiteral("n1"), at(0)));
    auto fetching = startTask(repository().note(QStringLiteral("n1"), false));
    // Waiting until the request is recorded puts the reset inside the delay; an earlier reset
    // could hit the task before it had sent anything.
    ASSERT_TRUE(spinUntil([&] { return noteFetches(QStringLiteral("n1")) == 1; }));
    repository_.reset();
    ASSERT_TRUE(spinUntil([&] { return fetching->done(); }));
    EXPECT_TRUE(fetching->value.has_value());
}

// Sign-out through the account model clears the real cache of the user who leaves, journal kept.
class WorkspaceSignOutTest : public AccountModelFixture {};

TEST_F(WorkspaceSignOutTest, SigningOutClearsTheRealCacheAndKeepsTheJournal) {
    QTemporaryDir folder;
    WorkspaceStore::Environment environment;
    environment.clock = clock_;
    WorkspaceStore store(folder.filePath(QStringLiteral("workspace.sqlite")), std::nullopt, {}, environment);
    runSync(store.cacheFullNote(kUserID, sampleNote(QStringLiteral("n1"), clock_->now())));
    runSync(store.enqueueNoteEdit(kUserID, QStringLiteral("n1"), QStringLiteral("Renamed"), std::nullopt,
                                  clock_->now()));
    // Taken before sign-out, so the comparison at the end covers the whole entry and not just the
    // number of entries.
    const QList<APIWorkspaceChange> journal = runSync(store.pendingChanges(kUserID));

    seedStoredSession(600);
    // The coordinator belongs to the fixture, so this shared pointer gets a deleter that does
    // nothing; an ordinary one would delete it a second time.
    coordinatorShared_ = std::shared_ptr<SessionCoordinator>(&coordinator(), [](SessionCoordinator*) {});
    AccountModel::Environment accountEnvironment;
    accountEnvironment.clock = clock_;
    accountEnvironment.defaults = userDefaults_;
    accountEnvironment.serviceBaseURL = QUrl(QStringLiteral("https://api.corvel.test/v1"));
    LastUsedSignInMethodStore methods([](const QString&) -> std::optional<QString> { return std::nullopt; },
                                      [](const QString&, const QString&) {});
    AccountModel account(coordinatorShared_, &store, &notices_, methods, accountEnvironment);
    runSync(account.start());
    runSync(account.signOut());

    EXPECT_TRUE(runSync(store.cachedNotes(kUserID)).isEmpty());
    EXPECT_EQ(runSync(store.pendingChanges(kUserID)), journal);
}

} // namespace
} // namespace corvel::test
