#pragma once

#include <QString>

namespace corvel {

// Where the workspace cache lives: "workspace.sqlite" and the folder "WorkspaceAudioCache" in the
// Application Support folder. When the system names no data folder, "corvel-workspace.sqlite" in a
// folder private to the user ($XDG_RUNTIME_DIR, else a 0700 folder of ours under the temporary
// folder, which on Linux is shared by every user) with the audio folder beside it.
struct WorkspaceStoreLocation {
    QString databasePath;
    QString audioCacheDirectory;

    static WorkspaceStoreLocation resolve();
    // The fallback alone, for when the Application Support folder is unavailable.
    static WorkspaceStoreLocation fallback();
    // A folder only this user can enter, made when missing; empty when none can be had.
    static QString privateTemporaryDirectory();
};

} // namespace corvel
