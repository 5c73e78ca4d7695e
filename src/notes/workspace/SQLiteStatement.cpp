/*
 * Wraps one prepared statement from binding through stepping to reading columns. The usual path is
 * bind(), then step() with column reads while it returns true, or run() when rows don't matter.
 * Errors throw, and the statement is finalized on destruction.
 */
#include "notes/workspace/SQLiteStatement.h"

#include "notes/workspace/WorkspaceStoreError.h"

#include <sqlite3.h>

namespace corvel {

SQLiteStatement::SQLiteStatement(sqlite3* connection, sqlite3_stmt* statement)
    : connection_(connection)
    , statement_(statement) {}

// Clearing the source's pointer keeps its destructor from finalizing the statement a second time.
SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : connection_(other.connection_)
    , statement_(other.statement_) {
    other.statement_ = nullptr;
}

SQLiteStatement::~SQLiteStatement() {
    if (statement_ != nullptr)
        sqlite3_finalize(statement_);
}

// The reset must come first, since SQLite refuses to bind to a statement that is still running.
// Clearing makes parameters without a value NULL instead of keeping the previous ones. Numbering
// starts at 1, and more values than parameters throw.
SQLiteStatement& SQLiteStatement::bind(std::initializer_list<SQLiteValue> values) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    int index = 1;
    for (const SQLiteValue& value : values)
        bindOne(index++, value);
    return *this;
}

SQLiteStatement& SQLiteStatement::bind(const QList<SQLiteValue>& values) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    int index = 1;
    for (const SQLiteValue& value : values)
        bindOne(index++, value);
    return *this;
}

void SQLiteStatement::bindOne(int index, const SQLiteValue& value) {
    int result = SQLITE_OK;
    switch (value.kind()) {
    case SQLiteValue::Kind::text: {
        const QByteArray utf8 = value.textValue().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as utf8 ends with this case.
        result = sqlite3_bind_text64(statement_, index, utf8.constData(),
                                     static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case SQLiteValue::Kind::real:
        result = sqlite3_bind_double(statement_, index, value.realValue());
        break;
    case SQLiteValue::Kind::int64:
        result = sqlite3_bind_int64(statement_, index, value.int64Value());
        break;
    case SQLiteValue::Kind::data: {
        const QByteArray& bytes = value.dataValue();
        // A zero-length blob keeps empty data distinct from NULL in the database.
        result = bytes.isEmpty()
                     ? sqlite3_bind_zeroblob(statement_, index, 0)
                     : sqlite3_bind_blob64(statement_, index, bytes.constData(),
                                           static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case SQLiteValue::Kind::null:
        result = sqlite3_bind_null(statement_, index);
        break;
    }
    if (result != SQLITE_OK)
        throw WorkspaceStoreError::sqlite(QStringLiteral("Could not bind SQLite value"), result);
}

bool SQLiteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // Anything but a row or the end, a busy database included, throws here.
    fail(result);
}

void SQLiteStatement::run() {
    while (step()) {
    }
}

// Code and message are taken before the reset, which may replace them. The reset ends the failed
// run, so the statement can be bound again.
void SQLiteStatement::fail(int resultCode) const {
    const int extended = sqlite3_extended_errcode(connection_);
    const QString message = QString::fromUtf8(sqlite3_errmsg(connection_));
    sqlite3_reset(statement_);
    throw WorkspaceStoreError::sqlite(message, extended != SQLITE_OK ? extended : resultCode);
}

bool SQLiteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// The text is fetched before its size, because fetching may convert the value and the size must be
// that of the UTF-8 form. NULL gives a null QString.
QString SQLiteStatement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes == nullptr ? QString() : QString::fromUtf8(bytes, size);
}

// Tells NULL from an empty string, which text() alone leaves to the caller. The type is checked
// before text() can convert the value.
std::optional<QString> SQLiteStatement::optionalText(int column) const {
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

// NULL reads as 0 here and in int64(), so check isNull() where that matters.
double SQLiteStatement::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

qint64 SQLiteStatement::int64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

// NULL and a zero-length blob both come back as nothing; other bytes are copied, since SQLite's
// pointer lasts only until the next step or reset.
std::optional<QByteArray> SQLiteStatement::data(int column) const {
    if (isNull(column))
        return std::nullopt;
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (bytes == nullptr || size == 0)
        return std::nullopt;
    return QByteArray(static_cast<const char*>(bytes), size);
}

} // namespace corvel
