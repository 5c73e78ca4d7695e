#pragma once

#include <QSet>
#include <QString>

namespace corvel {

class SQLiteConnection;

// The tables of the workspace cache and their upgrade. The file's version lives in
// `PRAGMA user_version`: 0 is a new file or one from before versioning (it gets the full pass of
// CREATE IF NOT EXISTS statements and column tests, then our own migrations), `currentVersion` is
// up to date and skips the pass, anything higher was written by a newer app.
class WorkspaceSchema {
public:
    static constexpr int currentVersion = 1;

    enum class Outcome { ready, newerFile };

    // Sets the connection's pragmas (WAL, foreign keys, full sync) and brings the schema up to date
    // in one transaction. Throws `WorkspaceStoreError::sqlite`.
    static Outcome ensure(SQLiteConnection& connection);

    static int version(SQLiteConnection& connection);
    // The column names of one of the store's own tables (`table` is a constant, never user input).
    static QSet<QString> columns(SQLiteConnection& connection, const char* table);

private:
    static void createTables(SQLiteConnection& connection);
    static void migrate(SQLiteConnection& connection);
};

} // namespace corvel
