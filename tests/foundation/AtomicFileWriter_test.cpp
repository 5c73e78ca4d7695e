/*
 * Checks that replacing a file either puts the new bytes in place whole or reports an errno and
 * leaves the old bytes alone. The failure tests share one pattern: mount a small private tmpfs,
 * save an old file, fill the volume or remount it read-only, then replace and compare. An empty
 * result from replace means success. The last test takes the full-disk case through UserDefaults,
 * whose flush reports failure as false.
 */
#include "foundation/AtomicFileWriter.h"
#include "foundation/UserDefaults.h"
#include "support/PrivateTmpfs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace corvel;

namespace {

// This is 262144 bytes, more than the largest payload of 200000, so it is fill() that uses up the
// space in the full-disk tests.
constexpr qint64 kTmpfsBytes = 256 * 1024;
const QByteArray kOld = QByteArrayLiteral("# Weekly sync\n\nThe old note, whole.\n");

// A file that cannot be opened gives a marker text, so it is not mistaken for an empty file.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// This is a macro because GTEST_SKIP returns from the function it stands in; in a helper it would
// leave only the helper and the test would go on.
#define REQUIRE_TMPFS(tmpfs)                                                                                 \
    if (!(tmpfs).isMounted())                                                                                \
    GTEST_SKIP() << (tmpfs).problem().toStdString()

} // namespace

TEST(AtomicFileWriterTest, ReplacesTheWholeFile) {
    test::PrivateTmpfs tmpfs(kTmpfsBytes);
    REQUIRE_TMPFS(tmpfs);
    const QString target = tmpfs.path(QStringLiteral("note.md"));
    ASSERT_TRUE(put(target, kOld));
    const QByteArray fresh(5000, 'n');
    EXPECT_FALSE(AtomicFileWriter::replace(target, fresh).has_value());
    EXPECT_EQ(contents(target), fresh);
    // The folder listing shows that no temporary file stays behind next to the note.
    EXPECT_EQ(QDir(tmpfs.path()).entryList(QDir::Files), QStringList{QStringLiteral("note.md")});
}

// A write smaller than Qt's buffer failed only at the flush inside commit(), which still renamed the
// empty temporary file over the note: the sizes on either side of that buffer.
TEST(AtomicFileWriterTest, AFullDiskLeavesTheOldFileWholeAndReportsNoSpace) {
    for (const qsizetype size : {qsizetype(648), qsizetype(20000), qsizetype(200000)}) {
        SCOPED_TRACE(size);
        // Each size gets a fresh volume, so the filler of one round cannot affect the next.
        test::PrivateTmpfs tmpfs(kTmpfsBytes);
        REQUIRE_TMPFS(tmpfs);
        const QString target = tmpfs.path(QStringLiteral("note.md"));
        ASSERT_TRUE(put(target, kOld));
        ASSERT_TRUE(tmpfs.fill());

        const std::optional<AtomicFileWriter::Failure> failure =
            AtomicFileWriter::replace(target, QByteArray(size, 'x'));

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->errorNumber, ENOSPC);
        EXPECT_EQ(contents(target), kOld);
        EXPECT_EQ(QDir(tmpfs.path()).entryList(QDir::Files),
                  (QStringList{QStringLiteral("filler"), QStringLiteral("note.md")}));
    }
}

TEST(AtomicFileWriterTest, AReadOnlyFolderLeavesTheOldFileWhole) {
    test::PrivateTmpfs tmpfs(kTmpfsBytes);
    REQUIRE_TMPFS(tmpfs);
    const QString target = tmpfs.path(QStringLiteral("note.md"));
    ASSERT_TRUE(put(target, kOld));
    ASSERT_TRUE(tmpfs.remountReadOnly());

    const std::optional<AtomicFileWriter::Failure> failure = AtomicFileWriter::replace(target, "new");

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->errorNumber, EROFS);
    EXPECT_EQ(contents(target), kOld);
}

TEST(AtomicFileWriterTest, UserDefaultsOnAFullDiskKeepTheSavedFileAndSayTheSaveFailed) {
    test::PrivateTmpfs tmpfs(kTmpfsBytes);
    REQUIRE_TMPFS(tmpfs);
    const QString file = tmpfs.path(QStringLiteral("user-defaults.json"));
    {
        UserDefaults defaults(file);
        defaults.setString(QStringLiteral("language"), QStringLiteral("id"));
        ASSERT_TRUE(defaults.flush());
    }
    const QByteArray saved = contents(file);
    ASSERT_TRUE(saved.contains("language"));
    ASSERT_TRUE(tmpfs.fill());
    {
        UserDefaults defaults(file);
        defaults.setString(QStringLiteral("language"), QStringLiteral("en"));
        EXPECT_FALSE(defaults.flush());
    }
    // Compared after the second store is destroyed, so anything its destructor writes would show
    // here too.
    EXPECT_EQ(contents(file), saved);
    UserDefaults reread(file);
    EXPECT_EQ(reread.string(QStringLiteral("language")), QStringLiteral("id"));
}
