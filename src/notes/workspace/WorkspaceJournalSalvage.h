#pragma once

#include "notes/workspace/SQLiteValue.h"

#include <QList>
#include <QString>

namespace corvel {

class SQLiteConnection;

// Reads the local edits that were not pushed yet (the journal rows) out of a cache file that was set
// aside, and writes them into the fresh file, so a damaged or newer file does not strand them.
// Reading goes on past damage: a damaged stretch of the table is stepped over and only the rows
// stored on it are lost.
class WorkspaceJournalSalvage {
public:
    struct Outcome {
        // Journal rows read from the old file.
        int rowsRead = 0;
        // The whole journal was read; false when damage (or a file that is no database at all) may
        // have hidden rows.
        bool complete = true;
    };

    // Reads the journal of the file at `keptPath` (opened read-only, never changed) into
    // `fresh` in one transaction. A row the fresh file already holds for the same entity is newer
    // and is kept. Throws the fresh file's errors.
    static Outcome salvage(const QString& keptPath, SQLiteConnection& fresh);

private:
    using Row = QList<SQLiteValue>;
    struct Read {
        QList<Row> rows;
        bool complete = true;
    };
    // The rows of the file, or of a padded copy of it when the file is shorter than its header says.
    static Read readJournal(const QString& keptPath);
    static Read readJournalAt(const QString& path);
};

} // namespace corvel
