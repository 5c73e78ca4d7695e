/*
 * Checks what sync does when the cache can be read but not written. Each round gets a fresh small
 * tmpfs, syncs one more service note, journals a local rename, closes the store and then makes the
 * storage unwritable in one of three ways. Syncing on the reopened cache must then fail without a
 * push, tell the user once and leave the cached data readable.
 */
#include "WorkspaceSyncFixture.h"

#include "foundation/LocalizationSupport.h"
#include "support/PrivateTmpfs.h"

#include <QHash>

#include <functional>

namespace corvel::test {
namespace {

class WorkspaceUnwritableCacheTest : public WorkspaceSyncFixture {
protected:
    // The store's file lies on the tmpfs, so engine and store are closed before it goes. The base
    // class resets the engine again, which does nothing on an empty pointer.
    void TearDown() override {
        engine_.reset();
        store_.reset();
        tmpfs_.reset();
        WorkspaceSyncFixture::TearDown();
    }

    std::unique_ptr<PrivateTmpfs> tmpfs_;
};

// The cache file is whole and readable but nothing can be written to it: its notes are still read,
// and no edit goes to the service whose acknowledgement could not be stored (it would be sent again
// at every start). The edit then waits for good, which the inbox tells once; before, nobody said so.
TEST_F(WorkspaceUnwritableCacheTest, CachedNotesStayReadableAndNothingIsPushedWhileTheCacheCannotStore) {
    struct Case {
        const char* name;
        std::function<bool(PrivateTmpfs&)> spoil;
    };
    const Case cases[] = {
        {"read-only data folder", [](PrivateTmpfs& tmpfs) { return tmpfs.remountReadOnly(); }},
        {"full disk", [](PrivateTmpfs& tmpfs) { return tmpfs.fill(); }},
        {"read-only cache file",
         [](PrivateTmpfs& tmpfs) { return tmpfs.makeFileReadOnly(QStringLiteral("workspace.sqlite")); }},
    };
    // Keeps counting across rounds. The service keeps its notes while the cache starts empty, so
    // the sync in round 3 brings n1, n2 and n3.
    int note = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_.reset();
        store_.reset();
        tmpfs_ = std::make_unique<PrivateTmpfs>(2 * 1024 * 1024);
        // The skip returns from the whole test, so the remaining cases are not tried either.
        if (!tmpfs_->reachesEveryOpen())
            GTEST_SKIP() << "no tmpfs SQLite reaches here: " << tmpfs_->problem().toStdString();
        databaseFolder_ = tmpfs_->path();
        const QString id = QStringLiteral("n%1").arg(++note);
        serviceNote(id, QStringLiteral("Stand-up"), at(10 + note));
        run(engine().sync());
        // Journaled after the sync and left unsent, so there is a change the next sync would push.
        run(store().enqueueNoteEdit(kOwner, id, QStringLiteral("Renamed here"), std::nullopt,
                                    at(100 + note)));
        // The store is closed while it can still write, so the syncs below open the file already
        // unwritable.
        engine_.reset();
        store_.reset();
        ASSERT_TRUE(c.spoil(*tmpfs_));
        // Read after the setup sync, so a push made there does not count.
        const int pushesBefore = pushes();
        // Both are needed between rounds: publishing a notice equal to a live one changes nothing,
        // so the previous round's notice would keep this one out of the cleared inbox.
        notices_.resolve(QString::fromLatin1(WorkspaceStore::kUnwritableNoticeKey));
        notices_.clearInbox();

        EXPECT_THROW(run(engine().sync()), WorkspaceStoreError);
        // The second sync fails the same way but must add no second notice.
        EXPECT_THROW(run(engine().sync()), WorkspaceStoreError);

        EXPECT_EQ(pushes(), pushesBefore);
        QStringList told;
        for (const AppNotice& notice : notices_.inboxNotices())
            told.append(notice.deduplicationKey + QLatin1Char('=') + notice.message);
        EXPECT_EQ(told, QStringList{QStringLiteral("workspace-cache-unwritable=") +
                                    LocalizationSupport::localizedString(
                                        QStringLiteral("workspace_cache_unwritable_message"), *defaults_)});
        EXPECT_EQ(notices_.unreadNoticeIDs().size(), 1) << "told once, not at every sync";
        QHash<QString, QString> titles;
        for (const WorkspaceCachedNote& cached : run(store().cachedNotes(kOwner)))
            titles.insert(cached.summary.id, cached.summary.title);
        // One title for each round so far. Only this round's note bears the new name, because
        // earlier renames went with their tmpfs and were never pushed.
        EXPECT_EQ(titles.size(), note);
        EXPECT_EQ(titles.value(id), QStringLiteral("Renamed here"));
        EXPECT_EQ(run(store().pendingChanges(kOwner)).size(), 1);
        EXPECT_TRUE(run(store().syncToken(kOwner)).has_value());
        EXPECT_TRUE(QDir(tmpfs_->path()).entryList({QStringLiteral("workspace.sqlite.*-*")}).isEmpty())
            << "an unwritable file is not set aside";
    }
}

} // namespace
} // namespace corvel::test
