#pragma once

#include <QString>

namespace corvel {

// Whether a recording's file is on this computer. `missing` is said only when the file's folder
// can be listed and the file is not in it: a folder that is absent or cannot be read (a chosen
// folder on a disk that is not mounted now) leaves the file `unknown`, never gone.
enum class RecordingFilePresence { present, missing, unknown };

RecordingFilePresence recordingFilePresence(const QString& path);

} // namespace corvel
