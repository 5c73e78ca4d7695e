/*
 * Lets the user choose where recordings are stored and reports the resulting folder state. The
 * picker and the opener are injected functions, with Qt-based defaults built here. A choice passes
 * from the picker through a usability check to the saved setting, and the folder is then resolved
 * again from that setting. Cancelling or failing the check leaves the saved setting untouched.
 */
#include "recording/RecordingsFolderCoordinator.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace corvel {

RecordingsFolderCoordinator::FolderPicker RecordingsFolderCoordinator::dialogFolderPicker() {
    return [](const PickerRequest& request) -> std::optional<QString> {
        QFileDialog dialog(nullptr, request.message, request.startDirectory);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
        // The empty check guards constFirst, which must not be called on an empty list.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    };
}

RecordingsFolderCoordinator::FolderOpener RecordingsFolderCoordinator::desktopFolderOpener() {
    return [](const QString& directory) { QDesktopServices::openUrl(QUrl::fromLocalFile(directory)); };
}

RecordingsFolderCoordinator::RecordingsFolderCoordinator(UserDefaults& defaults, FolderPicker folderPicker,
                                                         FolderOpener folderOpener)
    : defaults_(defaults)
    , folderPicker_(std::move(folderPicker))
    , folderOpener_(std::move(folderOpener)) {}

std::optional<RecordingsFolderState> RecordingsFolderCoordinator::chooseCustomRecordingsFolder() const {
    PickerRequest request;
    request.prompt = LocalizationSupport::localizedString(QStringLiteral("change_folder"), defaults_);
    request.message =
        LocalizationSupport::localizedString(QStringLiteral("recordings_folder_picker_message"), defaults_);
    // The saved custom folder is offered even if it is currently unavailable, since only the
    // setting is consulted here.
    if (const auto saved = FilePaths::customRecordingsDirectory(defaults_)) {
        request.startDirectory = *saved;
    } else {
        try {
            request.startDirectory = FilePaths::recordingsDirectory(defaults_);
        } catch (const FilePaths::FileError&) {
            // The picker then opens wherever the desktop chooses.
        }
    }

    // An empty picker function counts as a cancel; calling it would throw std::bad_function_call.
    const std::optional<QString> picked = folderPicker_ ? folderPicker_(request) : std::nullopt;
    if (!picked || picked->isEmpty()) {
        return std::nullopt;
    }
    if (!FilePaths::isUsableCustomRecordingsDirectory(*picked)) {
        throw RecordingsFolderCoordinatorError();
    }
    FilePaths::setCustomRecordingsDirectory(*picked, defaults_);
    // Built from a fresh resolution, not from the picked path, so it shows what is actually in
    // use.
    return makeState(FilePaths::recordingsDirectoryResolution(defaults_));
}

// Custom repeats the directory as the chosen one. Fallback pairs the directory in use with the
// custom one that is unavailable, and sets the last flag instead of the third.
RecordingsFolderState
RecordingsFolderCoordinator::makeState(const FilePaths::RecordingsDirectoryResolution& resolution) {
    using Kind = FilePaths::RecordingsDirectoryResolution::Kind;
    switch (resolution.kind) {
    case Kind::Default:
        return {resolution.directory, std::nullopt, false, false};
    case Kind::Custom:
        return {resolution.directory, resolution.directory, true, false};
    case Kind::Fallback:
        return {resolution.directory, resolution.unavailableCustomDirectory, false, true};
    }
    return {resolution.directory, std::nullopt, false, false};
}

} // namespace corvel
