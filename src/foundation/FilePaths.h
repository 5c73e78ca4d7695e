#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace corvel {

class UserDefaults;

// The application's folders and the naming of its files: the Application Support folder (under the
// XDG data folder), the recordings folder (a default one inside it, or one the user chose) and a
// recording's audio file. Paths are absolute file-system paths.
namespace FilePaths {

inline constexpr char kAppFolderName[] = "DivuzoRoredar";
inline constexpr char kRecordingsFolderName[] = "Recordings";
inline constexpr char kCustomRecordingsDirectoryKey[] = "customRecordingsDirectoryPath";
// Set (to any non-empty value) by test programs: the Application Support folder then moves to a
// per-process folder under the temporary folder, so tests never touch the user's data.
inline constexpr char kUnitTestHostVariable[] = "CORVEL_UNIT_TEST_HOST";

// The only failure of the path operations: the system names no data folder.
class FileError : public std::exception {
public:
    enum class Code { documentsDirectoryNotFound };
    explicit FileError(Code code = Code::documentsDirectoryNotFound)
        : code_(code) {}
    Code code() const { return code_; }
    // A fixed English text, not a localisation key.
    QString errorDescription() const { return QStringLiteral("Could not access Documents directory"); }
    const char* what() const noexcept override { return "Could not access Documents directory"; }
    friend bool operator==(const FileError& a, const FileError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

// Which recordings folder is in use and why.
struct RecordingsDirectoryResolution {
    enum class Kind { Default, Custom, Fallback };
    Kind kind = Kind::Default;
    // The folder in use: the default folder (Default, Fallback) or the chosen one (Custom).
    QString directory;
    // Fallback only: the chosen folder that cannot be used.
    QString unavailableCustomDirectory;

    static RecordingsDirectoryResolution makeDefault(const QString& directory) {
        return {Kind::Default, directory, {}};
    }
    static RecordingsDirectoryResolution makeCustom(const QString& directory) {
        return {Kind::Custom, directory, {}};
    }
    static RecordingsDirectoryResolution makeFallback(const QString& defaultDirectory,
                                                      const QString& unavailableCustomDirectory) {
        return {Kind::Fallback, defaultDirectory, unavailableCustomDirectory};
    }
    friend bool operator==(const RecordingsDirectoryResolution&,
                           const RecordingsDirectoryResolution&) = default;
};

// "<XDG data folder of the app>/DivuzoRoredar" (not created here). Under a unit-test host:
// "<temp>/corvel-tests-<pid>/DivuzoRoredar", fixed for the process. Throws FileError.
QString appSupportDirectory();
// appSupportDirectory() + "/Recordings". Throws FileError.
QString defaultRecordingsDirectory();
// The chosen folder ("customRecordingsDirectoryPath", trimmed, non-empty), cleaned and with symbolic
// links resolved; nothing when none is chosen.
std::optional<QString> customRecordingsDirectory(const UserDefaults& defaults);
// Stores the choice; nothing, or the default folder itself (after resolving links), clears it.
// Usability is not tested here. Throws FileError.
void setCustomRecordingsDirectory(const std::optional<QString>& directory, UserDefaults& defaults);
// The folder exists, is a directory and is writable by this process.
bool isUsableCustomRecordingsDirectory(const QString& directory);
// Throws FileError.
RecordingsDirectoryResolution recordingsDirectoryResolution(const UserDefaults& defaults);
// The folder in use. Throws FileError.
QString recordingsDirectory(const UserDefaults& defaults);
// Creates the default folder (with missing parents) when it is in use and nothing exists at its
// path; a chosen folder is never created. Throws FileError, or std::filesystem::filesystem_error when
// creation fails.
void ensureRecordingsDirectory(const UserDefaults& defaults);
// "<base>.m4a" in the folder in use when that file exists, else "<base>.wav". Throws FileError.
QString audioFilePath(const QString& baseName, const UserDefaults& defaults);

} // namespace FilePaths

} // namespace corvel
