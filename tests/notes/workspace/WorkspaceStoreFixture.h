/*
 * Gives the workspace tests a store on a real SQLite file together with the means to arrange and
 * inspect it. The store is made on first use, so a test can prepare the file, clock or folder
 * beforehand, and it can be closed and reopened in the middle of a test. Every statement reported
 * by the store is recorded under a mutex, as it arrives from the store's thread. Raw connections
 * go around the store to the same file, and the run helpers wait for a task and hand back its
 * result or its error.
 */
#pragma once

#include "foundation/UserDefaults.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceStoreError.h"
#include "notices/AppNoticeCenter.h"
#include "support/Coro.h"
#include "support/ManualClock.h"
#include "support/TempDirFixture.h"

#include <QDir>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <memory>

namespace corvel::test {

// A workspace store over a real SQLite file in a fresh temporary folder, a manual clock, a notice
// centre and the statements the store ran with the thread each ran on.
class WorkspaceStoreFixture : public TempDirFixture {
protected:
    // Raw SQL in the tests spells this owner out as 'user-demo', so changing the value here means
    // changing those statements too.
    static inline const QString kOwner = QStringLiteral("user-demo");
    static inline const QString kOtherOwner = QStringLiteral("user-other");

    void SetUp() override {
        TempDirFixture::SetUp();
        QDir().mkpath(path(QStringLiteral("support")));
    }

    void TearDown() override {
        // The observer writes to the statement lists and their mutex, which are declared after
        // store_ and so are destroyed before it. Closing the store here ends its work while they
        // still exist, and before the temporary folder goes.
        store_.reset();
        TempDirFixture::TearDown();
    }

    QString databasePath() const {
        return databaseFolder_.isEmpty() ? path(QStringLiteral("support/workspace.sqlite"))
                                         : databaseFolder_ + QStringLiteral("/workspace.sqlite");
    }
    QString audioDirectory() const { return path(QStringLiteral("support/WorkspaceAudioCache")); }

    // Creates the store on demand, so after a reset the next call opens whatever file is there by
    // then.
    WorkspaceStore& store() {
        if (!store_)
            store_ = makeStore();
        return *store_;
    }

    std::unique_ptr<WorkspaceStore> makeStore(WorkspaceCachePolicy policy = {}) {
        WorkspaceStore::Environment environment;
        environment.clock = clock_;
        environment.notices = &notices_;
        environment.defaults = defaults_;
        // Runs on the thread that executes the statement, which makes currentThread() the thread
        // to record and the lock necessary.
        environment.statementObserver = [this](const QString& sql) {
            const QMutexLocker lock(&statementsMutex_);
            statements_.append(sql);
            statementThreads_.append(QThread::currentThread());
        };
        return std::make_unique<WorkspaceStore>(databasePath(), audioDirectory(), policy, environment);
    }

    void reopen(WorkspaceCachePolicy policy = {}) {
        // Assigning alone would build the new store while the old one still had the file open.
        store_.reset();
        store_ = makeStore(policy);
    }

    QStringList statements() const {
        const QMutexLocker lock(&statementsMutex_);
        return statements_;
    }
    // Leaves the list of threads as it is, so after this call the two lists no longer match entry
    // for entry.
    void clearStatements() {
        const QMutexLocker lock(&statementsMutex_);
        statements_.clear();
    }
    QList<QThread*> statementThreads() const {
        const QMutexLocker lock(&statementsMutex_);
        return statementThreads_;
    }

    template <typename T>
    T run(QCoro::Task<T> task) {
        return runSync(std::move(task));
    }

    // The store error an operation ended with; fails the test when it ended otherwise.
    template <typename T>
    std::optional<WorkspaceStoreError> storeError(QCoro::Task<T> task) {
        try {
            runSync(std::move(task));
        } catch (const WorkspaceStoreError& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "expected a WorkspaceStoreError, got " << other.what();
            return std::nullopt;
        }
        ADD_FAILURE() << "expected a WorkspaceStoreError, the operation succeeded";
        return std::nullopt;
    }

    // Test times are offsets from one fixed start: at(30) is 1767225630 in epoch seconds, the form
    // in which the store's REAL columns show it.
    static QDateTime at(qint64 seconds) {
        return QDateTime::fromSecsSinceEpoch(1767225600 + seconds, Qt::UTC); // 2026-01-01 + seconds
    }

    // A direct connection for arranging and inspecting the file the way another program would.
    struct Raw {
        sqlite3* db = nullptr;
        explicit Raw(const QString& file) { sqlite3_open(file.toUtf8().constData(), &db); }
        ~Raw() { sqlite3_close(db); }
        Raw(const Raw&) = delete;
        Raw& operator=(const Raw&) = delete;
        void exec(const QString& sql) {
            char* error = nullptr;
            if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
                ADD_FAILURE() << "raw SQL failed: " << (error ? error : "") << " in " << sql.toStdString();
                // SQLite allocates the message, so it has to be released with SQLite's own
                // function.
                sqlite3_free(error);
            }
        }
        // The first column of every row as text ("NULL" for NULL).
        QStringList column(const QString& sql) {
            QStringList values;
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
                ADD_FAILURE() << "raw query failed: " << sqlite3_errmsg(db);
                // A query that fails to compile fails the test and returns an empty list, so
                // callers may still index it with value().
                return values;
            }
            while (sqlite3_step(statement) == SQLITE_ROW) {
                // The text belongs to the statement and lasts until the next step, so it is copied
                // into a QString at once. A null pointer here means an SQL NULL.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                values.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            sqlite3_finalize(statement);
            return values;
        }
        // A query without rows gives an empty string, which stays distinct from the "NULL" of a
        // row that holds NULL.
        QString value(const QString& sql) { return column(sql).value(0); }
    };

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(at(0));
    std::shared_ptr<UserDefaults> defaults_ = std::make_shared<UserDefaults>();
    AppNoticeCenter notices_;
    std::unique_ptr<WorkspaceStore> store_;
    // Where the cache file lives when not in the temporary folder's "support" (a test's own file system).
    QString databaseFolder_;

private:
    mutable QMutex statementsMutex_;
    QStringList statements_;
    QList<QThread*> statementThreads_;
};

} // namespace corvel::test
