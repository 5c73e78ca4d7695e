/*
 * Stores the detail both as the standard exception text and, with domain and code, as the error
 * the player reports.
 */
#include "notes/NotePlaybackFailure.h"

namespace corvel {

NotePlaybackFailure::NotePlaybackFailure(QString domain, qint64 code, const QString& detail)
    : std::runtime_error(detail.toStdString())
    , error_{std::move(domain), code, detail}
    , detail_(detail) {}

NotePlaybackInterrupted::NotePlaybackInterrupted()
    : std::runtime_error("note audio read interrupted") {}

} // namespace corvel
