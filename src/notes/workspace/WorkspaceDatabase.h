#pragma once

#include "notes/workspace/SQLiteConnection.h"
#include "notes/workspace/WorkspaceCachePolicy.h"
#include "notes/workspace/WorkspaceStoreError.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

// The workspace cache file as its worker sees it: every operation opens it, brings the schema up
// to date, runs its statements and closes it again. Used only on the store's worker thread.
//
// A file that SQLite reports as damaged (or as no database at all), or one written by a newer
// version of the app, is never worked on and never deleted: it is renamed with its -wal and -shm
// companions to "<name>.corrupt-<UTC time>" (or ".newer-...") beside it, one line is logged, every
// journal row still readable in it (the edits not pushed yet) is copied into a fresh file, the store
// is told (it raises a notice) and the operation runs again on the fresh file. Busy, full,
// read-only and I/O errors leave the file where it is.
class WorkspaceDatabase {
public:
    enum class SetAsideReason { corrupt, newer };
    struct SetAside {
        SetAsideReason reason = SetAsideReason::corrupt;
        // The path the old file has now.
        QString keptPath;
        // Unpushed edits carried into the fresh file.
        int journalRowsKept = 0;
        // Every journal row of the old file could be read.
        bool journalComplete = true;
    };
    // Told on the worker thread once a file was set aside and its journal carried over.
    using SetAsideHandler = std::function<void(const SetAside&)>;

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

    // For operations that only read. When the file cannot be opened for writing (a read-only folder or
    // file, a full disk) the rows are read through a read-only connection instead, so the account's
    // cached notes stay listed while nothing can be stored. A damaged file is set aside as above.
    template <typename Body>
    auto withReadableDatabase(Body&& body) {
        try {
            return withDatabase(body);
        } catch (const WorkspaceStoreError& error) {
            if (!isUnwritable(error))
                throw;
            for (const SQLiteConnection::Access access :
                 {SQLiteConnection::Access::readOnly, SQLiteConnection::Access::immutable}) {
                try {
                    SQLiteConnection connection(databasePath_, observer_, access);
                    return body(connection);
                } catch (const WorkspaceStoreError&) {
                    // The next way in, or the first error below.
                }
            }
            throw;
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

    // The file is there but cannot be written to (or its -wal and -shm cannot be made).
    static bool isUnwritable(const WorkspaceStoreError& error);

private:
    std::unique_ptr<SQLiteConnection> open();
    void setAside(SetAsideReason reason);
    // Carries the journal of the file set aside last into the fresh `connection`, then tells.
    void salvagePending(SQLiteConnection& connection);

    QString databasePath_;
    QString audioCacheDirectory_;
    WorkspaceCachePolicy policy_;
    SetAsideHandler onSetAside_;
    SQLiteConnection::StatementObserver observer_;
    QHash<QString, quint32> generations_;
    quint32 fileEpoch_ = 0;
    // A file set aside whose journal is not in the fresh file yet.
    std::optional<SetAside> pendingSalvage_;
};

} // namespace corvel
