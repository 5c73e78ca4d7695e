#pragma once

#include "api/APINote.h"

#include <QDateTime>
#include <QString>

namespace corvel::test {

// A service note with a transcript-free body, a summary when asked for, and optional audio.
inline APINote sampleNote(const QString& id, const QDateTime& startedAt, bool withSummary = true,
                          int padding = 0) {
    APINote note;
    note.id = id;
    note.clientID = QStringLiteral("5f0c8a9e-2b1d-4c3e-9f4a-1b2c3d4e5f60");
    note.title = QStringLiteral("Note ") + id;
    note.startedAt = startedAt;
    note.durationSeconds = 900;
    note.updatedAt = startedAt.addSecs(900);
    if (withSummary) {
        APISummary summary;
        summary.markdown = QStringLiteral("## Summary\n- ") + QString(padding, QLatin1Char('x'));
        summary.generatedAt = startedAt.addSecs(1000);
        note.summary = summary;
    }
    return note;
}

} // namespace corvel::test
