#pragma once

#include "foundation/AppLogger.h"
#include "foundation/TaskHandle.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingViewModel.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// What the parts of RecordingFinalizer share; not for use outside the finalisation library.
namespace corvel::RecordingFinalizerSupport {

inline Logger lifecycleLog() {
    return AppLogger::lifecycle();
}

// A meeting id as the log lines write it.
inline QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The client id a recording file is named after.
inline QUuid clientIDOfFile(const QString& path) {
    return RecordingClientID::clientID(QFileInfo(path).completeBaseName());
}

// The audio path with its extension replaced by "md": the pending note beside the recording.
inline QString notePathOf(const QString& audioPath) {
    const QFileInfo info(audioPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".md"));
}

// Runs `body` to its end with nobody waiting for it.
inline void launchTask(std::function<QCoro::Task<void>()> body) {
    TaskHandle<void>::start([body = std::move(body)](CancellationToken) { return body(); });
}

// The note of the recording `clientID` in the workspace cache. A look-up that fails (the cache file
// cannot be read just now) finds nothing this time: the caller's next round asks again.
inline QCoro::Task<std::optional<QString>> lookUpNote(RecordingViewModel::ServerNoteLookup lookup,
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
inline QCoro::Task<std::optional<QString>> lookUpTitle(RecordingViewModel::ServerNoteTitleLookup lookup,
                                                       QString noteID) {
    std::optional<QString> title;
    try {
        title = co_await lookup(noteID);
    } catch (...) {
        title.reset();
    }
    co_return title;
}

} // namespace corvel::RecordingFinalizerSupport
