#include "notes/workspace/WorkspaceJournalSalvage.h"

#include "foundation/AppLogger.h"
#include "notes/workspace/SQLiteConnection.h"
#include "notes/workspace/SQLiteTransaction.h"

#include <QFile>
#include <QtEndian>

#include <sqlite3.h>

#include <limits>
#include <memory>
#include <optional>

namespace corvel {
namespace {

constexpr qint64 kLastRowID = std::numeric_limits<qint64>::max();
// A bound on the steps over damage, so a file damaged everywhere still ends the read.
constexpr int kMaxSeeks = 4096;

constexpr const char* kInsert =
    "INSERT OR IGNORE INTO workspace_wal (owner_id, entity, entity_id, deleted, updated_at, fields_json, "
    "revision) VALUES (?, ?, ?, ?, ?, ?, ?)";

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

SQLiteValue columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return SQLiteValue::int64(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return SQLiteValue::real(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        return SQLiteValue::text(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                              sqlite3_column_bytes(statement, column)));
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return SQLiteValue::data(
            QByteArray(bytes != nullptr ? bytes : "", sqlite3_column_bytes(statement, column)));
    }
    default:
        return SQLiteValue::null();
    }
}

bool hasRevisionColumn(sqlite3* db) {
    const Statement columns = prepare(db, "SELECT name FROM pragma_table_info('workspace_wal')");
    if (!columns) {
        return false;
    }
    while (sqlite3_step(columns.get()) == SQLITE_ROW) {
        if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0)), "revision") == 0) {
            return true;
        }
    }
    return false;
}

enum class Seek { found, end, damaged };

// Where a read from `rowID` on lands: a row (its rowid in `found`), the end, or damage.
Seek seekRow(sqlite3* db, qint64 rowID, qint64* found) {
    const Statement seek =
        prepare(db, "SELECT rowid FROM workspace_wal WHERE rowid >= ? ORDER BY rowid LIMIT 1");
    if (!seek) {
        return Seek::damaged;
    }
    sqlite3_bind_int64(seek.get(), 1, rowID);
    const int result = sqlite3_step(seek.get());
    if (result == SQLITE_ROW) {
        *found = sqlite3_column_int64(seek.get(), 0);
        return Seek::found;
    }
    return result == SQLITE_DONE ? Seek::end : Seek::damaged;
}

// The first rowid after `failed` from which a read succeeds again, or nothing when no row follows.
// The stretch that failed is searched for its end by doubling steps, then halving back to it.
std::optional<qint64> nextReadable(sqlite3* db, qint64 failed) {
    qint64 row = 0;
    switch (seekRow(db, failed, &row)) {
    case Seek::found:
        // The table leads there: the failed row's own content was damaged.
        return row < kLastRowID ? std::optional<qint64>(row + 1) : std::nullopt;
    case Seek::end:
        return std::nullopt;
    case Seek::damaged:
        break;
    }
    qint64 bad = failed;
    qint64 good = 0;
    bool foundGood = false;
    for (qint64 step = 1; step <= kLastRowID / 2; step *= 2) {
        const qint64 probe = failed > kLastRowID - step ? kLastRowID : failed + step;
        const Seek seek = seekRow(db, probe, &row);
        if (seek == Seek::end) {
            return std::nullopt;
        }
        if (seek == Seek::found) {
            good = probe;
            foundGood = true;
            break;
        }
        bad = probe;
        if (probe == kLastRowID) {
            return std::nullopt;
        }
    }
    if (!foundGood) {
        return std::nullopt;
    }
    while (good - bad > 1) {
        const qint64 middle = bad + (good - bad) / 2;
        if (seekRow(db, middle, &row) == Seek::damaged) {
            bad = middle;
        } else {
            good = middle;
        }
    }
    return good;
}

constexpr qint64 kHeaderBytes = 100;

// The size the file's header gives, when that is more than the file holds: SQLite refuses such a
// file as damaged before it reads a single row (a copy cut short, a disk that lost the tail).
std::optional<qint64> missingTailSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(kHeaderBytes);
    if (header.size() < kHeaderBytes || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    const quint32 storedPageSize = qFromBigEndian<quint16>(bytes + 16);
    const qint64 pageSize = storedPageSize == 1 ? 65536 : storedPageSize;
    // The page count is only kept up to date while the "valid for" counter matches the change counter.
    if (qFromBigEndian<quint32>(bytes + 92) != qFromBigEndian<quint32>(bytes + 24))
        return std::nullopt;
    const qint64 size = pageSize * qFromBigEndian<quint32>(bytes + 28);
    return size > file.size() ? std::optional<qint64>(size) : std::nullopt;
}

// A copy padded with zeros to the size its header gives, made beside the file (with its -wal), and
// removed again when it goes. Only the pages that are missing then read as damage.
class PaddedCopy {
public:
    explicit PaddedCopy(const QString& path)
        : path_(path + QStringLiteral(".salvage")) {
        const std::optional<qint64> size = missingTailSize(path);
        if (!size)
            return;
        remove();
        made_ = QFile::copy(path, path_) && QFile::resize(path_, *size) &&
                (!QFile::exists(path + QStringLiteral("-wal")) ||
                 QFile::copy(path + QStringLiteral("-wal"), path_ + QStringLiteral("-wal")));
        if (!made_)
            remove();
    }
    PaddedCopy(const PaddedCopy&) = delete;
    PaddedCopy& operator=(const PaddedCopy&) = delete;
    ~PaddedCopy() { remove(); }

    std::optional<QString> path() const { return made_ ? std::optional(path_) : std::nullopt; }

private:
    void remove() const {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path_ + suffix);
    }

    QString path_;
    bool made_ = false;
};

} // namespace

WorkspaceJournalSalvage::Read WorkspaceJournalSalvage::readJournal(const QString& keptPath) {
    Read read = readJournalAt(keptPath);
    if (read.complete)
        return read;
    const PaddedCopy padded(keptPath);
    if (const std::optional<QString> copy = padded.path()) {
        Read fromCopy = readJournalAt(*copy);
        if (fromCopy.rows.size() >= read.rows.size()) {
            AppLogger::lifecycle().notice(LogLine(u"workspace.journal_read_padded")
                                              .field(u"rows", QString::number(fromCopy.rows.size())));
            read = std::move(fromCopy);
        }
    }
    return read;
}

WorkspaceJournalSalvage::Read WorkspaceJournalSalvage::readJournalAt(const QString& keptPath) {
    Read read;
    sqlite3* opened = nullptr;
    const int openResult =
        sqlite3_open_v2(keptPath.toUtf8().constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
    const Database db(opened);
    if (openResult != SQLITE_OK) {
        read.complete = false;
        return read;
    }
    const bool withRevision = hasRevisionColumn(db.get());
    const char* const sql =
        withRevision
            ? "SELECT rowid, owner_id, entity, entity_id, deleted, updated_at, fields_json, revision "
              "FROM workspace_wal WHERE rowid >= ? ORDER BY rowid"
            : "SELECT rowid, owner_id, entity, entity_id, deleted, updated_at, fields_json, 0 "
              "FROM workspace_wal WHERE rowid >= ? ORDER BY rowid";
    // Journal rows get rowids from 1 up.
    qint64 from = 0;
    for (int seeks = 0; seeks < kMaxSeeks; ++seeks) {
        const Statement scan = prepare(db.get(), sql);
        if (!scan) {
            // No journal table to read at all: the schema itself is damaged or this is no database.
            read.complete = false;
            return read;
        }
        sqlite3_bind_int64(scan.get(), 1, from);
        qint64 last = from;
        bool readAny = false;
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(scan.get())) == SQLITE_ROW) {
            last = sqlite3_column_int64(scan.get(), 0);
            readAny = true;
            Row row;
            for (int column = 1; column <= 7; ++column) {
                row.append(columnValue(scan.get(), column));
            }
            read.rows.append(row);
        }
        if (result == SQLITE_DONE) {
            return read;
        }
        read.complete = false;
        const qint64 failed = readAny ? (last < kLastRowID ? last + 1 : kLastRowID) : from;
        const std::optional<qint64> next = nextReadable(db.get(), failed);
        if (!next || *next <= from) {
            return read;
        }
        from = *next;
    }
    return read;
}

WorkspaceJournalSalvage::Outcome WorkspaceJournalSalvage::salvage(const QString& keptPath,
                                                                  SQLiteConnection& fresh) {
    const Read read = readJournal(keptPath);
    if (!read.rows.isEmpty()) {
        SQLiteTransaction transaction(fresh);
        for (const Row& row : read.rows) {
            fresh.cached(kInsert).bind(row).run();
        }
        transaction.commit();
    }
    AppLogger::lifecycle().notice(
        LogLine(u"workspace.journal_salvaged")
            .field(u"rows", QString::number(read.rows.size()))
            .field(u"complete", read.complete ? QStringLiteral("true") : QStringLiteral("false")));
    return Outcome{static_cast<int>(read.rows.size()), read.complete};
}

} // namespace corvel
