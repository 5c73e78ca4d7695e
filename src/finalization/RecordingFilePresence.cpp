#include "finalization/RecordingFilePresence.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace corvel {

RecordingFilePresence recordingFilePresence(const QString& path) {
    if (path.isEmpty()) {
        return RecordingFilePresence::unknown;
    }
    const QByteArray file = QFile::encodeName(path);
    struct stat status {};
    if (::stat(file.constData(), &status) == 0) {
        return RecordingFilePresence::present;
    }
    if (errno != ENOENT) {
        return RecordingFilePresence::unknown;
    }
    DIR* const folder = ::opendir(QFile::encodeName(QFileInfo(path).absolutePath()).constData());
    if (folder == nullptr) {
        return RecordingFilePresence::unknown;
    }
    ::closedir(folder);
    // The folder is listable; ask once more, so a file that appeared meanwhile is not called gone.
    return ::stat(file.constData(), &status) == 0 ? RecordingFilePresence::present
                                                  : RecordingFilePresence::missing;
}

} // namespace corvel
