/*
 * Ties a write transaction to a C++ scope.
 */
#include "notes/workspace/SQLiteTransaction.h"

#include "notes/workspace/SQLiteConnection.h"

#include <sqlite3.h>

namespace corvel {

SQLiteTransaction::SQLiteTransaction(SQLiteConnection& connection)
    : connection_(connection) {
    connection_.execute("BEGIN IMMEDIATE");
}

SQLiteTransaction::~SQLiteTransaction() {
    // SQLite can end a transaction itself after some errors; autocommit is then back on and a
    // ROLLBACK would only fail.
    if (open_ && sqlite3_get_autocommit(connection_.handle()) == 0)
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SQLiteTransaction::commit() {
    connection_.execute("COMMIT");
    open_ = false;
}

} // namespace corvel
