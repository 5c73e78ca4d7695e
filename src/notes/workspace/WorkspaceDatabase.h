#pragma once

#include "notes/workspace/SQLiteConnection.h"
#include "notes/workspace/WorkspaceCachePolicy.h"
#include "notes/workspace/WorkspaceStoreError.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace corvel {

// The workspace cache file as its worker sees it: every operation opens it, brings the schema up
// to date, runs its statements and closes it again. Used only on the store's worker thread.
//
// A file that SQLite reports as damaged (or as no database at all), or one written by a newer
// version of the app, is never worked on and never deleted: it is renamed with its -wal and -shm
// companions to "<name>.corrupt-<UTC time>" (or ".newer-...") beside it, one line is logged, the
// store is told (it raises a notice) and the operation runs again on a fresh file. Busy, full,
// read-only and I/O errors leave the file where it is.
class WorkspaceDatabase {
public:
    enum class SetAsideReason { corrupt, newer };
    // Told on the worker thread after a file was set aside: the reason and the path it now has.
    using SetAsideHandler = std::function<void(SetAsideReason, const QString& keptPath)>;

    WorkspaceDatabase(QString databasePath, QString audioCacheDirectory, WorkspaceCachePolicy policy,
                      SetAsideHandler onSetAside, SQLiteConnection::StatementObserver observer = {});

    const QString& databasePath() const { return databasePath_; }
    const QString& audioCacheDirectory() const { return audioCacheDirectory_; }
    const WorkspaceCachePolicy& policy() const { return policy_; }

    template <typename Body>
    auto withDatabase(Body&& body) {
        for (int attempt = 0;; ++attempt) {
            try {
                const std::unique_ptr<SQLiteConnection> connection = open();
                return body(*connection);
            } catch (const WorkspaceStoreError& error) {
                if (!error.isDamagedFile() || attempt > 0)
                    throw;
            }
            setAside(SetAsideReason::corrupt);
        }
    }

    // Clearing an owner's cache raises its generation, and so does starting a fresh file; a sync
    // that began under an older generation no longer writes that owner's rows (a token read from a
    // file set aside would skip everything the fresh file lacks).
    quint64 generation(const QString& ownerID) const {
        return (static_cast<quint64>(fileEpoch_) << 32) + generations_.value(ownerID);
    }
    void raiseGeneration(const QString& ownerID) { ++generations_[ownerID]; }
    void requireGeneration(const QString& ownerID, quint64 expected) const;

private:
    std::unique_ptr<SQLiteConnection> open();
    void setAside(SetAsideReason reason);

    QString databasePath_;
    QString audioCacheDirectory_;
    WorkspaceCachePolicy policy_;
    SetAsideHandler onSetAside_;
    SQLiteConnection::StatementObserver observer_;
    QHash<QString, quint32> generations_;
    quint32 fileEpoch_ = 0;
};

} // namespace corvel
