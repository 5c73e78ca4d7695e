#pragma once

#include "notes/workspace/SQLiteStatement.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

struct sqlite3;

namespace corvel {

// One open SQLite database, closed when it goes (after every statement it prepared). It belongs to
// the thread that opened it; the workspace store opens one per operation on its own worker.
class SQLiteConnection {
public:
    using StatementObserver = std::function<void(const QString& sql)>;

    // How long a statement waits for a lock another connection holds before it fails as busy.
    static constexpr int kBusyTimeoutMilliseconds = 5000;

    enum class Access {
        // Read-write, the file created when missing.
        readWrite,
        // Reads only, through the WAL like any reader; needs the -shm file or a folder to make it in.
        readOnly,
        // Reads the main file as it stands, without locks, -shm or WAL: the last resort of a reader
        // on a full disk (where SQLite can make no -shm file) when nothing else opens.
        immutable,
    };

    // Opens the file as `access` says. Throws `WorkspaceStoreError::sqlite`.
    // `observer`, when given, is told the text of each statement as it starts.
    explicit SQLiteConnection(const QString& path, StatementObserver observer = {},
                              Access access = Access::readWrite);
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;
    ~SQLiteConnection();

    SQLiteStatement prepare(const char* sql);
    // A statement prepared once for this connection and reused: `sql` must be a constant whose
    // address stays the same (the statement texts of the store are).
    SQLiteStatement& cached(const char* sql);
    void execute(const char* sql, std::initializer_list<SQLiteValue> values = {});
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

    sqlite3* handle() const { return handle_; }

private:
    sqlite3* handle_ = nullptr;
    StatementObserver observer_;
    std::map<const char*, std::unique_ptr<SQLiteStatement>> cached_;
};

} // namespace corvel
