/*
 * Checks which folder the workspace cache falls back to when the environment varies. Environment
 * variables are redirected into a temporary folder and restored afterwards, and a table of cases
 * changes folder modes and owners before asking for the location. The cases run in order over the
 * same folders, so each one starts from what the earlier ones left behind.
 */
#include "notes/workspace/WorkspaceStoreLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace corvel {
namespace {

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedVariable {
public:
    // The old value is read in the initialiser list, before set() overwrites it. An empty optional
    // means the variable was not set, which is kept apart from set but empty.
    ScopedVariable(const char* name, const std::optional<QByteArray>& value)
        : name_(name)
        , saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    ~ScopedVariable() { set(saved_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<QByteArray>& value) const {
        if (value) {
            qputenv(name_, *value);
        } else {
            qunsetenv(name_);
        }
    }

    const char* name_;
    std::optional<QByteArray> saved_;
};

// Uses lstat, so a symbolic link is reported as itself and not as its target. The mask drops the
// file type and the sticky bit; a missing path gives 0, which cannot pass for 0700.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Where the cache goes without a data folder, over a real temporary folder standing in for the shared
// one: never a place another local user could have made or may enter.
TEST(WorkspaceStoreLocationTest, TheFallbackIsAFolderOnlyThisUserMayEnter) {
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    // World-writable with the sticky bit, the usual mode of a shared temporary folder.
    ASSERT_EQ(chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    // The folder name carries the user id: for uid 1000 it is corvel-1000.
    const QString ours = shared.filePath(QStringLiteral("corvel-") + QString::number(getuid()));
    const QString runtime = shared.filePath(QStringLiteral("runtime"));
    const QString home = shared.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const ScopedVariable tmp("TMPDIR", shared.path().toLocal8Bit());
    const ScopedVariable homeVariable("HOME", home.toLocal8Bit());

    struct Case {
        const char* name;
        std::optional<QByteArray> runtimeDir;
        std::function<void()> before;
        QString folder;
    };
    // Order matters: the first case creates the runtime folder that the third opens to others, and
    // the second has our folder made, whose mode the fifth changes. The sixth sets it back to 0700
    // so that only the owner is in question.
    const QList<Case> cases{
        {"a private runtime folder", runtime.toLocal8Bit(),
         [&] {
             ASSERT_TRUE(QDir().mkpath(runtime));
             ASSERT_EQ(chmod(QFile::encodeName(runtime).constData(), 0700), 0);
         },
         runtime},
        {"no runtime folder: one of ours in the temporary folder", std::nullopt, [] {}, ours},
        {"a runtime folder others may enter", runtime.toLocal8Bit(),
         [&] { ASSERT_EQ(chmod(QFile::encodeName(runtime).constData(), 0755), 0); }, ours},
        {"a relative runtime folder", QByteArray("run"), [] {}, ours},
        {"our name in the temporary folder left open to others", std::nullopt,
         [&] { ASSERT_EQ(chmod(QFile::encodeName(ours).constData(), 0777), 0); }, home},
        {"our name in the temporary folder made by someone else", std::nullopt,
         [&] {
             ASSERT_EQ(chmod(QFile::encodeName(ours).constData(), 0700), 0);
             // Giving a folder away takes root. Without it the folder remains ours with mode 0700,
             // so the expected answer is that folder and not home.
             if (getuid() == 0) {
                 ASSERT_EQ(chown(QFile::encodeName(ours).constData(), 65534, 65534), 0);
             }
         },
         getuid() == 0 ? home : ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and undone at the end of the turn, so one case's runtime folder
        // does not carry over.
        const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", c.runtimeDir);
        c.before();
        const WorkspaceStoreLocation location = WorkspaceStoreLocation::fallback();
        EXPECT_EQ(location.databasePath, c.folder + QStringLiteral("/corvel-workspace.sqlite"));
        EXPECT_EQ(location.audioCacheDirectory, c.folder + QStringLiteral("/WorkspaceAudioCache"));
        // The other folders get their modes from the test itself, so checking them would say
        // nothing about what fallback() creates.
        if (c.folder == ours) {
            EXPECT_EQ(modeOf(ours), 0700u) << "made for this user alone";
        }
    }
}

} // namespace
} // namespace corvel
