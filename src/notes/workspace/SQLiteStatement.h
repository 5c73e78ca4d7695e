#pragma once

#include "notes/workspace/SQLiteValue.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace corvel {

// One prepared statement, finalized when it goes. Lives on the thread of its connection.
//
// `step()` returns true for a row and false when the statement is done; any other result throws
// `WorkspaceStoreError::sqlite` with the connection's message, so a read never ends early as if the
// rows had run out.
class SQLiteStatement {
public:
    SQLiteStatement(sqlite3* connection, sqlite3_stmt* statement);
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&&) = delete;
    ~SQLiteStatement();

    // Resets the statement and binds `values` to parameters 1, 2, 3 ...
    SQLiteStatement& bind(std::initializer_list<SQLiteValue> values);
    SQLiteStatement& bind(const QList<SQLiteValue>& values);
    bool step();
    // Steps until done, discarding rows.
    void run();

    bool isNull(int column) const;
    // NULL reads as the empty text.
    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    double real(int column) const;
    qint64 int64(int column) const;
    bool flag(int column) const { return int64(column) != 0; }
    // NULL and a zero-length BLOB read as absent.
    std::optional<QByteArray> data(int column) const;

private:
    void bindOne(int index, const SQLiteValue& value);
    [[noreturn]] void fail(int resultCode) const;

    sqlite3* connection_;
    sqlite3_stmt* statement_;
};

} // namespace corvel
