/*
 * Checks where recordings are kept: the default folder under the app's data folder, a folder
 * chosen by the user, and the fallback when that choice cannot be used. The chosen path lives as
 * text in UserDefaults, and resolution reads it again on each call, so the tests change the stored
 * text or the folder on disk and then ask again. The fixture supplies temporary paths, and
 * expected values are often canonical because an existing choice is returned with its links
 * resolved.
 */
#include "foundation/FilePaths.h"
#include "foundation/UserDefaults.h"
#include "support/FilePermissionsEnforced.h"
#include "support/TempDirFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace corvel;
using Resolution = FilePaths::RecordingsDirectoryResolution;

namespace {

// GoogleTest builds a new fixture object for each test, so defaults_ starts without a chosen
// folder and a choice made in one test does not reach the next.
class FilePathsTest : public test::TempDirFixture {
protected:
    QString makeDir(const QString& relative) {
        const QString folder = path(relative);
        QDir().mkpath(folder);
        return folder;
    }
    // Writes the raw text straight to the key, bypassing setCustomRecordingsDirectory, so a test
    // can store blank, untidy or dead paths.
    void choose(const QString& text) {
        defaults_.setString(QStringLiteral("customRecordingsDirectoryPath"), text);
    }

    UserDefaults defaults_;
};

} // namespace

TEST_F(FilePathsTest, AppSupportIsTheAppFolderInsideTheDataFolder) {
    const QString folder = FilePaths::appSupportDirectory();
    // The added slash makes this a check for a real parent folder; a sibling such as "data2" would
    // not pass.
    EXPECT_TRUE(folder.startsWith(path(QStringLiteral("data")) + u'/')) << folder.toStdString();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/DivuzoRoredar")));
    EXPECT_FALSE(QFileInfo::exists(folder)); // naming a folder does not create it
    EXPECT_EQ(FilePaths::defaultRecordingsDirectory(), folder + QStringLiteral("/Recordings"));
}

TEST_F(FilePathsTest, UnitTestHostUsesOneTemporaryFolderPerProcess) {
    // The variable belongs to the whole process, so it is removed again before the first
    // expectation. The last line then shows that the folder is worked out anew on each call and
    // not remembered.
    qputenv(FilePaths::kUnitTestHostVariable, "1");
    const QString folder = FilePaths::appSupportDirectory();
    qunsetenv(FilePaths::kUnitTestHostVariable);
    EXPECT_EQ(folder, QDir::tempPath() + QStringLiteral("/corvel-tests-") +
                          QString::number(QCoreApplication::applicationPid()) +
                          QStringLiteral("/DivuzoRoredar"));
    EXPECT_NE(FilePaths::appSupportDirectory(), folder);
}

TEST_F(FilePathsTest, ChosenFolderIsTrimmedCleanedAndResolved) {
    EXPECT_EQ(FilePaths::customRecordingsDirectory(defaults_), std::nullopt);
    // Text that is empty after trimming counts as no choice at all.
    choose(QStringLiteral("   \n"));
    EXPECT_EQ(FilePaths::customRecordingsDirectory(defaults_), std::nullopt);

    const QString real = makeDir(QStringLiteral("disk/Meetings"));
    QFile::link(real, path(QStringLiteral("link")));
    // Trimming drops the outer spaces and the newline, then "disk/./x/../Meetings" is cleaned to
    // "disk/Meetings". The folder "x" does not exist, so the ".." has to be removed from the text
    // before the path is looked up on disk.
    choose(QStringLiteral("  ") + path(QStringLiteral("disk/./x/../Meetings")) + QStringLiteral("\n"));
    EXPECT_EQ(FilePaths::customRecordingsDirectory(defaults_), QFileInfo(real).canonicalFilePath());
    choose(path(QStringLiteral("link")));
    EXPECT_EQ(FilePaths::customRecordingsDirectory(defaults_), QFileInfo(real).canonicalFilePath());
    // Nothing exists at this path, so there is no canonical form to return; the result is the
    // cleaned text, "missing/../gone" becoming "gone".
    choose(path(QStringLiteral("missing/../gone")));
    EXPECT_EQ(FilePaths::customRecordingsDirectory(defaults_), path(QStringLiteral("gone")));
}

TEST_F(FilePathsTest, ChoosingTheDefaultFolderClearsTheChoice) {
    makeDir(QStringLiteral("disk"));
    // Storing another folder first gives the later step a key to remove.
    FilePaths::setCustomRecordingsDirectory(path(QStringLiteral("disk")), defaults_);
    EXPECT_EQ(defaults_.string(QStringLiteral("customRecordingsDirectoryPath")),
              QFileInfo(path(QStringLiteral("disk"))).canonicalFilePath());

    const QString defaultFolder = FilePaths::defaultRecordingsDirectory();
    // The default folder must exist before the link is used, because a dangling link cannot be
    // resolved to it. Once resolved, the shortcut equals the default and the key is removed
    // instead of stored.
    QDir().mkpath(defaultFolder);
    QFile::link(defaultFolder, path(QStringLiteral("shortcut")));
    FilePaths::setCustomRecordingsDirectory(path(QStringLiteral("shortcut")), defaults_);
    EXPECT_FALSE(defaults_.contains(QStringLiteral("customRecordingsDirectoryPath")));

    FilePaths::setCustomRecordingsDirectory(path(QStringLiteral("disk")), defaults_);
    FilePaths::setCustomRecordingsDirectory(std::nullopt, defaults_);
    EXPECT_FALSE(defaults_.contains(QStringLiteral("customRecordingsDirectoryPath")));
}

TEST_F(FilePathsTest, ResolutionFallsBackFromUnusableChoices) {
    const QString defaultFolder = FilePaths::defaultRecordingsDirectory();
    EXPECT_EQ(FilePaths::recordingsDirectoryResolution(defaults_), Resolution::makeDefault(defaultFolder));

    const QString usable = QFileInfo(makeDir(QStringLiteral("usable"))).canonicalFilePath();
    choose(usable);
    EXPECT_EQ(FilePaths::recordingsDirectoryResolution(defaults_), Resolution::makeCustom(usable));
    EXPECT_EQ(FilePaths::recordingsDirectory(defaults_), usable);

    QFile file(path(QStringLiteral("plain-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A path that is missing and a path that is a plain file. The first stays uncanonicalised
    // because canonicalFilePath() gives an empty string for something that does not exist.
    const QString unusable[] = {path(QStringLiteral("deleted")), QFileInfo(file).canonicalFilePath()};
    for (const QString& chosen : unusable) {
        choose(chosen);
        // A fallback carries both paths: the default folder to use and the choice that was turned
        // down.
        EXPECT_EQ(FilePaths::recordingsDirectoryResolution(defaults_),
                  Resolution::makeFallback(defaultFolder, chosen));
        EXPECT_EQ(FilePaths::recordingsDirectory(defaults_), defaultFolder);
    }
}

TEST_F(FilePathsTest, ReadOnlyChosenFolderFallsBack) {
    const QString folder = QFileInfo(makeDir(QStringLiteral("readonly"))).canonicalFilePath();
    choose(folder);
    // The kind starts empty, so if the helper did not run the callback the result would match
    // neither Custom nor Fallback. The helper is needed because root is not bound by permission
    // bits.
    const auto resolve = [this] {
        std::optional<Resolution::Kind> kind;
        EXPECT_TRUE(test::runWithFilePermissionsEnforced(
            [&] { kind = FilePaths::recordingsDirectoryResolution(defaults_).kind; }));
        return kind;
    };
    EXPECT_EQ(resolve(), Resolution::Kind::Custom);
    // Only the write bit is taken away; the folder can still be listed and entered, so the changed
    // answer comes from writability alone.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(resolve(), Resolution::Kind::Fallback);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FilePathsTest, EnsureCreatesOnlyTheDefaultFolder) {
    const QString defaultFolder = FilePaths::defaultRecordingsDirectory();
    // The usable choice has to be tested first, since the second half creates the default folder
    // and its absence could no longer be checked.
    choose(QFileInfo(makeDir(QStringLiteral("chosen"))).canonicalFilePath());
    FilePaths::ensureRecordingsDirectory(defaults_);
    EXPECT_FALSE(QFileInfo::exists(defaultFolder));

    choose(path(QStringLiteral("chosen-but-gone")));
    FilePaths::ensureRecordingsDirectory(defaults_);
    EXPECT_TRUE(QFileInfo(defaultFolder).isDir());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("chosen-but-gone"))));
}

TEST_F(FilePathsTest, EnsureLeavesAFileAtTheDefaultPathAlone) {
    const QString defaultFolder = FilePaths::defaultRecordingsDirectory();
    // Only the parent is created, which leaves the name of the default folder free for the
    // blocking file.
    QDir().mkpath(QFileInfo(defaultFolder).absolutePath());
    QFile blocker(defaultFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_NO_THROW(FilePaths::ensureRecordingsDirectory(defaults_));
    EXPECT_TRUE(QFileInfo(defaultFolder).isFile());
}

TEST_F(FilePathsTest, AudioFilePrefersM4AThenNamesTheWav) {
    const QString folder = FilePaths::defaultRecordingsDirectory();
    QDir().mkpath(folder);
    for (const char* name : {"both.m4a", "both.wav", "wav-only.wav"}) {
        // The files stay empty, so the choice rests on which names exist: "both" gives the m4a,
        // "wav-only" the wav, and "neither" still gets a wav path although no such file is there.
        QFile f(folder + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FilePaths::audioFilePath(QStringLiteral("both"), defaults_),
              folder + QStringLiteral("/both.m4a"));
    EXPECT_EQ(FilePaths::audioFilePath(QStringLiteral("wav-only"), defaults_),
              folder + QStringLiteral("/wav-only.wav"));
    EXPECT_EQ(FilePaths::audioFilePath(QStringLiteral("neither"), defaults_),
              folder + QStringLiteral("/neither.wav"));
}

TEST(FilePathsErrorTest, FileErrorHasItsFixedEnglishText) {
    EXPECT_EQ(FilePaths::FileError().errorDescription(),
              QStringLiteral("Could not access Documents directory"));
    EXPECT_EQ(FilePaths::FileError(),
              FilePaths::FileError(FilePaths::FileError::Code::documentsDirectoryNotFound));
}
