#pragma once

#include "foundation/FilePaths.h"
#include "notices/RecordingsFolderState.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace corvel {

class UserDefaults;

// The picked folder cannot take recordings: it is missing, not a folder or not writable.
class RecordingsFolderCoordinatorError : public std::exception {
public:
    enum class Code { invalidSelection };
    explicit RecordingsFolderCoordinatorError(Code code = Code::invalidSelection)
        : code_(code) {}
    Code code() const { return code_; }
    const char* what() const noexcept override { return "invalid recordings folder selection"; }
    friend bool operator==(const RecordingsFolderCoordinatorError& a,
                           const RecordingsFolderCoordinatorError& b) {
        return a.code_ == b.code_;
    }

private:
    Code code_;
};

// Runs the recordings-folder picker, saves the user's choice and turns a folder resolution into the
// state settings and the notes window show. Resolving, creating and remembering the folder belong to
// FilePaths. Main thread only.
class RecordingsFolderCoordinator {
public:
    // What the picker is shown with.
    struct PickerRequest {
        // Where the picker opens; empty when unknown.
        QString startDirectory;
        // The accept button's text and the explanation shown in the picker.
        QString prompt;
        QString message;
    };
    // Runs a folder picker modally; nothing when the user cancels.
    using FolderPicker = std::function<std::optional<QString>(const PickerRequest& request)>;
    // Shows a folder in the desktop's file manager.
    using FolderOpener = std::function<void(const QString& directory)>;

    // The app's picker: a folder-only QFileDialog that may create folders.
    static FolderPicker dialogFolderPicker();
    // The app's opener: the folder's file URL handed to QDesktopServices.
    static FolderOpener desktopFolderOpener();

    // `defaults` is not owned: the composition root keeps it alive longer than the coordinator.
    RecordingsFolderCoordinator(UserDefaults& defaults, FolderPicker folderPicker = dialogFolderPicker(),
                                FolderOpener folderOpener = desktopFolderOpener());

    UserDefaults& userDefaults() const { return defaults_; }
    const FolderOpener& folderOpener() const { return folderOpener_; }

    // The new state after the user picked and the choice was saved; nothing when cancelled. Throws
    // RecordingsFolderCoordinatorError for an unusable folder (nothing is saved) and FilePaths'
    // errors from saving or resolving.
    std::optional<RecordingsFolderState> chooseCustomRecordingsFolder() const;

    static RecordingsFolderState makeState(const FilePaths::RecordingsDirectoryResolution& resolution);

private:
    UserDefaults& defaults_;
    FolderPicker folderPicker_;
    FolderOpener folderOpener_;
};

} // namespace corvel
