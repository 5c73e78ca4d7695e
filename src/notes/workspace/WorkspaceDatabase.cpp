/*
 * Opens the cache file with its schema in place and moves a file that cannot be worked on out of
 * the way. The header's `withDatabase` calls `open` on each attempt and `setAside` after damage,
 * while `open` calls `setAside` itself when the schema is not ready. Either way a pending salvage
 * remains, which the next successful open settles before the operation's body runs. The members
 * carry this state without a lock, so calls must stay on the one worker thread.
 */
#include "notes/workspace/WorkspaceDatabase.h"

#include "foundation/AppLogger.h"
#include "notes/workspace/WorkspaceJournalSalvage.h"
#include "notes/workspace/WorkspaceSchema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace corvel {

WorkspaceDatabase::WorkspaceDatabase(QString databasePath, QString audioCacheDirectory,
                                     WorkspaceCachePolicy policy, SetAsideHandler onSetAside,
                                     SQLiteConnection::StatementObserver observer)
    : databasePath_(std::move(databasePath))
    , audioCacheDirectory_(std::move(audioCacheDirectory))
    , policy_(policy)
    , onSetAside_(std::move(onSetAside))
    , observer_(std::move(observer)) {}

void WorkspaceDatabase::requireGeneration(const QString& ownerID, quint64 expected) const {
    if (generation(ownerID) != expected)
        throw WorkspaceStoreError::ownerCleared();
}

bool WorkspaceDatabase::isUnwritable(const WorkspaceStoreError& error) {
    // An extended SQLite code keeps its primary code in the low byte, so 778 (a failed write)
    // counts as SQLITE_IOERR, 10.
    switch (error.resultCode() & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<SQLiteConnection> WorkspaceDatabase::open() {
    // Throws std::filesystem::filesystem_error when the folder cannot be made.
    std::filesystem::create_directories(QFileInfo(databasePath_).absolutePath().toStdString());
    auto connection = std::make_unique<SQLiteConnection>(databasePath_, observer_);
    if (WorkspaceSchema::ensure(*connection) == WorkspaceSchema::Outcome::ready) {
        salvagePending(*connection);
        return connection;
    }
    // Closed first, so this connection no longer holds the file when it is renamed.
    connection.reset();
    setAside(SetAsideReason::newer);
    connection = std::make_unique<SQLiteConnection>(databasePath_, observer_);
    if (WorkspaceSchema::ensure(*connection) != WorkspaceSchema::Outcome::ready)
        throw WorkspaceStoreError::sqlite(QStringLiteral("Could not start a fresh workspace cache"));
    salvagePending(*connection);
    return connection;
}

void WorkspaceDatabase::salvagePending(SQLiteConnection& connection) {
    if (!pendingSalvage_) {
        return;
    }
    // A failure here (the fresh file busy, say) keeps the salvage pending for the next opening.
    const WorkspaceJournalSalvage::Outcome outcome =
        WorkspaceJournalSalvage::salvage(pendingSalvage_->keptPath, connection);
    SetAside done = *pendingSalvage_;
    // Cleared before the handler runs, so a handler that throws does not cause a second salvage.
    pendingSalvage_.reset();
    done.journalRowsKept = outcome.rowsRead;
    done.journalComplete = outcome.complete;
    if (onSetAside_) {
        onSetAside_(done);
    }
}

void WorkspaceDatabase::setAside(SetAsideReason reason) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString label =
        reason == SetAsideReason::corrupt ? QStringLiteral("corrupt") : QStringLiteral("newer");
    QString kept = databasePath_ + QLatin1Char('.') + label + QLatin1Char('-') + stamp;
    // Two files set aside within the same second share a stamp; the second one's name then ends in
    // "-2".
    for (int suffix = 2; QFileInfo::exists(kept); ++suffix)
        kept = databasePath_ + QLatin1Char('.') + label + QLatin1Char('-') + stamp + QLatin1Char('-') +
               QString::number(suffix);
    if (!QFile::rename(databasePath_, kept))
        throw WorkspaceStoreError::sqlite(QStringLiteral("Could not set the damaged workspace cache aside"));
    // SQLite finds the companions by the database's name, so they move along with it: the -wal can
    // hold edits that are not in the main file yet.
    for (const QString& companion : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(databasePath_ + companion)) {
            // QFile::rename does not overwrite, so a leftover under the target name has to go
            // first.
            QFile::remove(kept + companion);
            QFile::rename(databasePath_ + companion, kept + companion);
        }
    }
    // The epoch fills the upper 32 bits of `generation`, so one step outdates every owner's
    // earlier value: 3 becomes 4294967299.
    ++fileEpoch_;
    AppLogger::lifecycle().error(
        LogLine(u"workspace.cache_set_aside").field(u"reason", label).field(u"kept", kept));
    pendingSalvage_ = SetAside{reason, kept, 0, true};
}

} // namespace corvel
