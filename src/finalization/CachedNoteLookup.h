#pragma once

#include "finalization/RecordingFinalizationServices.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <optional>

// Look-ups in the workspace cache that the finalisation retries on its next round instead of failing.
namespace corvel::CachedNoteLookup {

// The note of the recording `clientID` in the workspace cache. A look-up that fails (the cache file
// cannot be read just now) finds nothing this time: the caller's next round asks again.
inline QCoro::Task<std::optional<QString>> lookUpNote(RecordingFinalizationServices::ServerNoteLookup lookup,
                                                      QUuid clientID) {
    std::optional<QString> noteID;
    try {
        noteID = co_await lookup(clientID);
    } catch (...) {
        noteID.reset();
    }
    co_return noteID;
}

// The title of a cached note; absent when the note is not cached or the look-up fails.
inline QCoro::Task<std::optional<QString>>
lookUpTitle(RecordingFinalizationServices::ServerNoteTitleLookup lookup, QString noteID) {
    std::optional<QString> title;
    try {
        title = co_await lookup(noteID);
    } catch (...) {
        title.reset();
    }
    co_return title;
}

} // namespace corvel::CachedNoteLookup
