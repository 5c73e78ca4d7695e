#include "foundation/UserDefaults.h"
#include "notes/MeetingNotesStore.h"
#include "notes/NoteFileError.h"
#include "support/PrivateTmpfs.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace corvel;

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Renaming rewrites the whole note; on a full disk the rewrite used to replace a 648-byte note with
// an empty file, so the note left the list and nothing said why.
TEST(NoteFilesOnAFullDiskTest, RenamingKeepsTheNoteWholeAndFails) {
    test::PrivateTmpfs tmpfs(256 * 1024);
    if (!tmpfs.isMounted())
        GTEST_SKIP() << tmpfs.problem().toStdString();
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    const QString folder = tmpfs.path();
    const MeetingNotesStore store(defaults, [folder] { return folder; });
    const QString note = tmpfs.path(QStringLiteral("2025-03-01 Weekly.md"));
    QByteArray before = "# Weekly sync\n- Date: 2025-03-01\n## Summary\n";
    before += QByteArray(600, 's') + '\n';
    {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(before), before.size());
    }
    ASSERT_TRUE(tmpfs.fill());

    EXPECT_THROW(store.updateTitle(note, QStringLiteral("Weekly planning")), NoteFileError);

    EXPECT_EQ(contents(note), before);
}
