#pragma once

namespace corvel {

class SQLiteConnection;

// "BEGIN IMMEDIATE" (the write lock taken at once) when made; "ROLLBACK" when it goes without
// `commit()`, an error of the rollback itself dropped so the first error is the one that travels.
class SQLiteTransaction {
public:
    explicit SQLiteTransaction(SQLiteConnection& connection);
    SQLiteTransaction(const SQLiteTransaction&) = delete;
    SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;
    ~SQLiteTransaction();

    void commit();

private:
    SQLiteConnection& connection_;
    bool open_ = true;
};

} // namespace corvel
