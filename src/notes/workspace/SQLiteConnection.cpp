/*
 * Opens a SQLite database, prepares statements on it and turns failures into WorkspaceStoreError.
 * Statements are either handed to the caller or kept in a cache, and all of them must be finalized
 * before the connection closes.
 */
#include "notes/workspace/SQLiteConnection.h"

#include "notes/workspace/WorkspaceStoreError.h"

#include <QUrl>

#include <sqlite3.h>

namespace corvel {

namespace {

// The context is the address of observer_, so that member must stay in place while the connection
// is open.
int traceStatement(unsigned int, void* context, void*, void* sql) {
    const auto* observer = static_cast<const SQLiteConnection::StatementObserver*>(context);
    (*observer)(QString::fromUtf8(static_cast<const char*>(sql)));
    return 0;
}

} // namespace

SQLiteConnection::SQLiteConnection(const QString& path, StatementObserver observer, Access access)
    : observer_(std::move(observer)) {
    QByteArray file = path.toUtf8();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (access != Access::readWrite) {
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI;
        // Percent-encoding keeps a "?" or "#" in the path from being read as part of the URI;
        // slashes stay as they are.
        file =
            QByteArrayLiteral("file:") + QUrl::toPercentEncoding(path, "/") +
            (access == Access::immutable ? QByteArrayLiteral("?immutable=1") : QByteArrayLiteral("?mode=ro"));
    }
    const int result = sqlite3_open_v2(file.constData(), &handle_, flags, nullptr);
    if (result != SQLITE_OK || handle_ == nullptr) {
        QString message = QStringLiteral("Could not open database");
        int code = result;
        // SQLite can hand back a handle even when opening fails. The message and code are read
        // before it is closed, and it is closed here because the destructor doesn't run after a
        // throwing constructor.
        if (handle_ != nullptr) {
            message = QString::fromUtf8(sqlite3_errmsg(handle_));
            code = sqlite3_extended_errcode(handle_);
            sqlite3_close(handle_);
            handle_ = nullptr;
        }
        throw WorkspaceStoreError::sqlite(message, code);
    }
    sqlite3_extended_result_codes(handle_, 1);
    // Another process (a second instance of the app) may hold the file's write lock for a moment:
    // wait for it rather than fail the edit at once. A lock held longer still fails, as "busy".
    sqlite3_busy_timeout(handle_, kBusyTimeoutMilliseconds);
    if (observer_)
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, traceStatement, &observer_);
}

SQLiteConnection::~SQLiteConnection() {
    // Members would otherwise be destroyed only after this body, and sqlite3_close refuses to
    // close while statements remain.
    cached_.clear();
    sqlite3_close(handle_);
}

SQLiteStatement SQLiteConnection::prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr);
    // Text with no statement in it, such as a lone comment, compiles to null without an error and
    // also throws.
    if (result != SQLITE_OK || statement == nullptr) {
        if (statement != nullptr)
            sqlite3_finalize(statement);
        throw WorkspaceStoreError::sqlite(QString::fromUtf8(sqlite3_errmsg(handle_)),
                                          sqlite3_extended_errcode(handle_));
    }
    return SQLiteStatement(handle_, statement);
}

// Looks up by pointer, not by content. The reference stays valid as the map grows, and the
// statement comes back as its last use left it, so bind() before stepping.
SQLiteStatement& SQLiteConnection::cached(const char* sql) {
    auto it = cached_.find(sql);
    if (it == cached_.end())
        it = cached_.emplace(sql, std::make_unique<SQLiteStatement>(prepare(sql))).first;
    return *it->second;
}

void SQLiteConnection::execute(const char* sql, std::initializer_list<SQLiteValue> values) {
    SQLiteStatement statement = prepare(sql);
    statement.bind(values);
    statement.run();
}

int SQLiteConnection::changes() const {
    return sqlite3_changes(handle_);
}

} // namespace corvel
