#pragma once

#include "recording/ActiveRecordingMarker.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvel {

// One marker file per unfinished recording in one folder: lists them, writes them atomically and
// removes them. It keeps no state beyond its folder; every call goes to disk. A marker is a few
// hundred bytes, so the calls are synchronous and run on the main thread, one at a time.
//
// The folder is the one given, else "ActiveRecordings" in the Application Support folder. When
// that cannot be resolved, markers live in a per-user fallback folder: "corvel-active-recordings"
// in $XDG_RUNTIME_DIR, or without one "<temp>/corvel-active-recordings-<uid>". Markers name audio
// files that recovery later uploads and deletes, so a fallback folder someone else could have
// planted is never trusted: it is created 0700 and used only while it is a real folder (no
// symbolic link) owned by this user; otherwise the store keeps no markers and logs why.
class ActiveRecordingMarkerStore {
public:
    // Gives the Application Support folder; throws FilePaths::FileError when there is none.
    using AppSupportDirectory = std::function<QString()>;

    // Creates nothing on disk.
    explicit ActiveRecordingMarkerStore(std::optional<QString> directory = std::nullopt,
                                        const AppSupportDirectory& appSupportDirectory = {});

    const QString& directoryPath() const { return directoryPath_; }
    QString filePath(const QUuid& meetingID) const;

    // Every readable marker, earliest `startedAt` first (ties in file-name order). Only names ending
    // in ".json" (lower case) are read; unreadable files are skipped without a log line. Never
    // fails: a missing folder gives an empty list.
    QList<ActiveRecordingMarker> markers() const;
    // Creates or atomically replaces the marker's file (the previous file stays whole when the write
    // fails). Failures are logged, never thrown.
    void write(const ActiveRecordingMarker& marker) const;
    // Deletes the marker's file if there is one. Failures are logged, never thrown.
    void remove(const QUuid& meetingID) const;

private:
    // The folder when it may be used; `create` makes it first when missing. Nothing, with `problem`
    // set, when it is missing (and not created) or refused.
    std::optional<QString> usableDirectory(bool create, QString* problem) const;

    QString directoryPath_;
    bool isFallback_ = false;
};

} // namespace corvel
