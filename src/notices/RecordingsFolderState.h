#pragma once

#include <QString>

#include <optional>

namespace corvel {

// Where recordings go: the folder in use, the custom folder the user saved (if any), whether that
// custom folder is in use, and whether the default folder stands in because it is not usable.
struct RecordingsFolderState {
    QString recordingsFolderPath;
    std::optional<QString> savedCustomRecordingsFolderPath;
    bool isUsingCustomRecordingsFolder = false;
    bool isFallingBackToDefaultRecordingsFolder = false;

    friend bool operator==(const RecordingsFolderState&, const RecordingsFolderState&) = default;
};

} // namespace corvel
