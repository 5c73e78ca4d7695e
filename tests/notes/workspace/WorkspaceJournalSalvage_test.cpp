#include "WorkspaceSyncFixture.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace corvel::test {
namespace {

constexpr int kEdits = 20;

// Unpushed edits in a cache file that is then damaged or made newer: what survives the set-aside,
// what the user is told, and what reaches the service.
class WorkspaceJournalSalvageTest : public WorkspaceSyncFixture {
protected:
    QString noteID(int i) const { return prefix_ + QString::number(i); }
    // Long enough that the journal spans several table pages.
    static QString editedTitle(int i) { return QStringLiteral("Edited %1 ").arg(i) + QString(1200, u'x'); }

    // Notes 1 to 21 synced from the service, then 1 to 20 edited here and not pushed.
    void journalEdits() {
        for (int i = 1; i <= kEdits + 1; ++i) {
            serviceNote(noteID(i), QStringLiteral("Service %1").arg(i), at(i));
        }
        run(engine().sync());
        engine_.reset();
        for (int i = 1; i <= kEdits; ++i) {
            run(store().enqueueNoteEdit(kOwner, noteID(i), editedTitle(i), std::nullopt, at(100 + i)));
        }
        store_.reset();
    }

    void overwritePage(int page) {
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(static_cast<qint64>(page - 1) * 4096);
        file.write(QByteArray(4096, '\xff'));
    }

    // The journal's entity ids in rowid order, and per table leaf (in key order) its cell count.
    void readLayout(QStringList* ids, QList<std::pair<int, int>>* leaves) {
        Raw raw(databasePath());
        *ids = raw.column(QStringLiteral("SELECT entity_id FROM workspace_wal ORDER BY rowid"));
        const QStringList pages = raw.column(QStringLiteral(
            "SELECT pageno || ' ' || ncell FROM dbstat WHERE name = 'workspace_wal' AND pagetype = 'leaf' "
            "ORDER BY path"));
        for (const QString& page : pages) {
            leaves->append({page.section(u' ', 0, 0).toInt(), page.section(u' ', 1, 1).toInt()});
        }
    }

    QString prefix_;
    const char* cutMessageKey_ = "";
};

TEST_F(WorkspaceJournalSalvageTest, EveryReadableUnpushedEditIsCarriedIntoTheFreshCacheAndPushed) {
    struct Case {
        const char* name;
        // Damages the closed file; returns the ids whose edits cannot be read any more.
        std::function<QSet<QString>()> damage;
        const char* messageKey;
    };
    const auto damageIndex = [this] {
        int root = 0;
        {
            Raw raw(databasePath());
            root = raw.value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = "
                                            "'sqlite_autoindex_workspace_wal_1'"))
                       .toInt();
        }
        EXPECT_GT(root, 1);
        overwritePage(root);
        return QSet<QString>();
    };
    const auto damageMiddleLeaf = [this] {
        QStringList ids;
        QList<std::pair<int, int>> leaves;
        readLayout(&ids, &leaves);
        EXPECT_EQ(ids.size(), kEdits);
        EXPECT_GE(leaves.size(), 4) << "the journal must span several pages";
        const int damaged = static_cast<int>(leaves.size()) / 2;
        int first = 0;
        for (int i = 0; i < damaged; ++i) {
            first += leaves.at(i).second;
        }
        overwritePage(leaves.at(damaged).first);
        const QStringList lost = ids.mid(first, leaves.at(damaged).second);
        return QSet<QString>(lost.begin(), lost.end());
    };
    // The file loses its last page: SQLite refuses a file shorter than its header says, so only a copy
    // padded back to that size reads; just the rows stored on the lost page are gone.
    const auto cutLastPage = [this] {
        QStringList ids;
        QList<std::pair<int, int>> leaves;
        readLayout(&ids, &leaves);
        const qint64 size = QFileInfo(databasePath()).size();
        const int lastPage = static_cast<int>(size / 4096);
        int first = 0;
        QSet<QString> lost;
        for (const auto& [page, cells] : leaves) {
            if (page == lastPage) {
                const QStringList onPage = ids.mid(first, cells);
                lost = QSet<QString>(onPage.begin(), onPage.end());
            }
            first += cells;
        }
        EXPECT_TRUE(QFile::resize(databasePath(), size - 4096));
        cutMessageKey_ = lost.isEmpty() ? "workspace_cache_set_aside_message_kept"
                                        : "workspace_cache_set_aside_message_partial";
        return lost;
    };
    const auto makeNewer = [this] {
        Raw raw(databasePath());
        raw.exec(QStringLiteral("PRAGMA user_version = 9"));
        return QSet<QString>();
    };
    const Case cases[] = {
        {"damaged index page", damageIndex, "workspace_cache_set_aside_message_kept"},
        {"damaged table page", damageMiddleLeaf, "workspace_cache_set_aside_message_partial"},
        {"newer version", makeNewer, "workspace_cache_set_aside_message_kept"},
        {"last page cut off", cutLastPage, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_.reset();
        store_.reset();
        for (const QString& file : QDir(path(QStringLiteral("support"))).entryList(QDir::Files)) {
            QFile::remove(path(QStringLiteral("support/") + file));
        }
        notices_.resolve(QStringLiteral("workspace-cache-set-aside"));
        prefix_ = QString::fromLatin1(c.name).replace(u' ', u'-') + QLatin1Char('-');
        journalEdits();
        const QSet<QString> lost = c.damage();
        const int kept = kEdits - static_cast<int>(lost.size());
        ASSERT_LT(lost.size(), kEdits);

        // A read and then a new edit run into the damage (or the newer version); the edit lands in
        // the fresh file.
        run(store().pendingChanges(kOwner));
        run(store().enqueueNoteEdit(kOwner, noteID(kEdits + 1), QStringLiteral("Fresh"), std::nullopt,
                                    at(200)));
        const QList<APIWorkspaceChange> pending = run(store().pendingChanges(kOwner));
        QSet<QString> pendingIDs;
        for (const APIWorkspaceChange& change : pending) {
            pendingIDs.insert(change.id);
        }
        EXPECT_EQ(pendingIDs.size(), kept + 1);
        for (int i = 1; i <= kEdits; ++i) {
            EXPECT_EQ(pendingIDs.contains(noteID(i)), !lost.contains(noteID(i))) << noteID(i).toStdString();
        }
        EXPECT_EQ(
            QDir(path(QStringLiteral("support"))).entryList({QStringLiteral("workspace.sqlite.*-*Z")}).size(),
            1);

        ASSERT_TRUE(spinUntil([this] { return !notices_.notices().isEmpty(); }));
        const QString expected = text::fillPlaceholders(
            LocalizationSupport::localizedString(
                QString::fromLatin1(c.messageKey != nullptr ? c.messageKey : cutMessageKey_), *defaults_),
            {static_cast<qint64>(kept)});
        EXPECT_EQ(notices_.notices().first().message, expected);

        // The kept edits reach the service; the lost ones leave the service's own title.
        run(engine().sync());
        for (int i = 1; i <= kEdits; ++i) {
            const standin::StandInWorkspace::Entity* note =
                workspace_.entity(kOwner, QStringLiteral("note"), noteID(i));
            ASSERT_TRUE(note);
            const QString title = note->fields.value(QStringLiteral("title")).value.toString();
            EXPECT_EQ(title, lost.contains(noteID(i)) ? QStringLiteral("Service %1").arg(i) : editedTitle(i))
                << noteID(i).toStdString();
        }
        EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty());
        // The fresh cache took no token from its push: it pulled the whole account again.
        QHash<QString, QString> cached;
        for (const WorkspaceCachedNote& note : run(store().cachedNotes(kOwner))) {
            cached.insert(note.summary.id, note.summary.title);
        }
        for (int i = 1; i <= kEdits + 1; ++i) {
            const standin::StandInWorkspace::Entity* note =
                workspace_.entity(kOwner, QStringLiteral("note"), noteID(i));
            ASSERT_TRUE(note);
            EXPECT_EQ(cached.value(noteID(i)), note->fields.value(QStringLiteral("title")).value.toString())
                << noteID(i).toStdString();
        }
    }
}

} // namespace
} // namespace corvel::test
