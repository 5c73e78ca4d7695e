/*
 * Checks the store of Markdown notes against real files in a temporary recordings folder: listing,
 * loading, archiving, trashing and rewriting them. Active notes lie in the folder itself and
 * archived ones in its Archive subfolder. A test writes files, calls the store and then looks at
 * the returned rows or at the files again. Listing reads just the head of a file and turns a
 * failed read into a row with a warning, whereas loading one note reads it whole and throws on
 * failure. The last tests group rows into calendar days and need no files.
 */
#include "notes/MeetingNotesStore.h"
#include "notes/NoteFileError.h"
#include "notes/NoteFiles.h"

#include "foundation/FilePaths.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "support/FilePermissionsEnforced.h"
#include "support/LogCapture.h"
#include "support/TempDirFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace corvel {
namespace {

// The parse result is dereferenced unchecked, so the text must be a valid ISO 8601 time.
QDateTime at(const char* iso) {
    return *text::parseISO8601(QString::fromLatin1(iso));
}

class MeetingNotesStoreTest : public test::TempDirFixture {
protected:
    void SetUp() override {
        TempDirFixture::SetUp();
        // The folder itself is not created here: write() or a listing does that, which lets a test
        // start without one.
        recordings = path(QStringLiteral("Recordings"));
        defaults.setString(QString::fromLatin1(FilePaths::kCustomRecordingsDirectoryKey), recordings);
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }

    void write(const QString& relative, const QByteArray& bytes, std::optional<QDateTime> modified = {}) {
        const QString file = recordings + QLatin1Char('/') + relative;
        // Makes the parent folders, so a test can write straight into Archive or sub.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        // The time is set after the first close, since writing would move it to now again. The
        // second open is ReadWrite because WriteOnly alone would empty the file.
        if (modified) {
            ASSERT_TRUE(out.open(QIODevice::ReadWrite));
            ASSERT_TRUE(out.setFileTime(*modified, QFileDevice::FileModificationTime));
        }
    }
    QString file(const QString& relative) const { return recordings + QLatin1Char('/') + relative; }
    QString read(const QString& relative) const { return NoteFiles::readText(file(relative)); }
    // Raw bytes, for tests where line breaks and encoding must match exactly. EXPECT is used
    // because ASSERT needs a function that returns void.
    QByteArray readBytes(const QString& relative) const {
        QFile in(file(relative));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    }
    // Builds a new store on each call, so a second call sees what the first left on disk. The
    // folder callback points into the fixture, which must outlive the store.
    MeetingNotesStore store(MeetingNotesStore::ItemMover mover = {}) const {
        return MeetingNotesStore(
            defaults, [this] { return recordings; }, {}, std::move(mover));
    }
    QStringList titles(const MeetingNotesLoadResult& result) const {
        QStringList out;
        for (const MeetingNoteItem& item : result.notes)
            out.append(item.title);
        return out;
    }

    UserDefaults defaults;
    QString recordings;
};

TEST_F(MeetingNotesStoreTest, ListsTheNoteFilesOfEachScope) {
    write(QStringLiteral("a.md"), "# Alpha\n- Date: 2025-03-04T09:00:00Z\n## Summary\nx");
    // The extension matches in either case, and CRLF lines are parsed like LF ones.
    write(QStringLiteral("b.MD"), "# Bravo\r\n- Date: 2025-03-05T09:00:00Z\r\n## Speaker Identification\r\n"
                                  "- [00:01] A: hi\r\n");
    // None of the next three is listed: a hidden file, another extension and a file in a
    // subfolder.
    write(QStringLiteral(".hidden.md"), "# Hidden");
    write(QStringLiteral("notes.txt"), "# Text");
    write(QStringLiteral("sub/deep.md"), "# Deep");
    write(QStringLiteral("Archive/old.md"), "# Old\n- Date: 2024-01-01T00:00:00Z");
    // The byte E9 is é in Latin-1 but not valid UTF-8 here. The note keeps its row, with a title
    // and a date taken from the modification time.
    write(QStringLiteral("latin1.md"), "# Caf\xe9\n", at("2025-03-01T08:00:00Z"));

    const MeetingNotesLoadResult active = store().loadNotes(MeetingNotesScope::Active);
    EXPECT_EQ(titles(active),
              (QStringList{QStringLiteral("Bravo"), QStringLiteral("Alpha"),
                           store().markdown().fallbackMeetingTitle(at("2025-03-01T08:00:00Z"))}));
    EXPECT_EQ(active.warnings,
              QStringList{
                  QStringLiteral("latin1.md: The file \u201clatin1.md\u201d could not be read because it is "
                                 "not UTF-8 text.")});
    const MeetingNoteItem& bravo = active.notes[0];
    EXPECT_TRUE(bravo.hasSpeakerTurns);
    EXPECT_TRUE(bravo.hasTimestamps);
    EXPECT_FALSE(bravo.hasSummary);
    EXPECT_EQ(bravo.id(), file(QStringLiteral("b.MD")));
    const MeetingNoteItem& fallback = active.notes[2];
    EXPECT_EQ(fallback.displayDate, at("2025-03-01T08:00:00Z"));
    EXPECT_EQ(fallback.rawTitle, std::nullopt);
    EXPECT_FALSE(fallback.hasSummary);

    EXPECT_EQ(titles(store().loadNotes(MeetingNotesScope::Archived)), QStringList{QStringLiteral("Old")});
}

// Each file that could not be read gets a fallback row, a warning and a log line that says why.
TEST_F(MeetingNotesStoreTest, EveryUnreadableFileIsLoggedWithItsReason) {
    write(QStringLiteral("good.md"), "# Good\n- Date: 2025-03-04T09:00:00Z\n");
    write(QStringLiteral("latin1.md"), "# Caf\xe9\n");
    write(QStringLiteral("locked.md"), "# Locked\n");
    ASSERT_TRUE(QFile::setPermissions(file(QStringLiteral("locked.md")), QFileDevice::Permissions()));
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("folder.md"))));

    test::LogCapture log;
    MeetingNotesLoadResult result;
    // Root would read locked.md in spite of its empty permissions, so the listing runs where they
    // hold.
    ASSERT_TRUE(
        test::runWithFilePermissionsEnforced([&] { result = store().loadNotes(MeetingNotesScope::Active); }));
    EXPECT_EQ(result.notes.size(), 4);
    EXPECT_EQ(result.warnings.size(), 3);
    QStringList lines = log.matching(QStringLiteral("meeting_notes.file_unreadable"));
    // Directory order is not fixed, so the lines are sorted before comparing.
    lines.sort();
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("meeting_notes.file_unreadable file=folder.md reason=not_a_regular_file "
                                 "code=256"),
                  QStringLiteral("meeting_notes.file_unreadable file=latin1.md reason=not_utf8 code=261"),
                  QStringLiteral("meeting_notes.file_unreadable file=locked.md reason=no_permission "
                                 "code=257"),
              }));
}

// A named pipe nobody writes to would hold a reader in open() for good, and a device would never end:
// every entry that is not a regular file is a note whose reading failed.
TEST_F(MeetingNotesStoreTest, EntriesThatAreNotRegularFilesAreReadFailures) {
    write(QStringLiteral("a.md"), "# Alpha\n- Date: 2025-03-04T09:00:00Z\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(file(QStringLiteral("pipe.md"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("folder.md"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file(QStringLiteral("zero.md"))));

    const MeetingNotesLoadResult active = store().loadNotes(MeetingNotesScope::Active);
    EXPECT_EQ(active.notes.size(), 4);
    EXPECT_TRUE(titles(active).contains(QStringLiteral("Alpha")));
    QStringList warnings = active.warnings;
    warnings.sort();
    EXPECT_EQ(warnings,
              (QStringList{
                  QStringLiteral("folder.md: The file \u201cfolder.md\u201d could not be read or written."),
                  QStringLiteral("pipe.md: The file \u201cpipe.md\u201d could not be read or written."),
                  QStringLiteral("zero.md: The file \u201czero.md\u201d could not be read or written."),
              }));
    // Opening a single note has no row to fall back on, so here the failure is thrown.
    // ADD_FAILURE, unlike FAIL, lets the loop go on to the second name.
    for (const QString& name : {QStringLiteral("pipe.md"), QStringLiteral("zero.md")}) {
        try {
            (void)store().loadDetail(file(name));
            ADD_FAILURE() << name.toStdString() << " loaded";
        } catch (const NoteFileError& error) {
            EXPECT_EQ(error.code(), NoteFileError::readUnknown);
        }
    }
}

TEST_F(MeetingNotesStoreTest, ListingCreatesMissingFoldersAndReportsUnusableOnes) {
    EXPECT_TRUE(store().loadNotes(MeetingNotesScope::Archived).notes.isEmpty());
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("Archive"))).isDir());

    const QString plainFile = path(QStringLiteral("not-a-folder"));
    QFile(plainFile).open(QIODevice::WriteOnly);
    // The folder callback returns a plain file, which can neither be listed nor made into a
    // folder.
    const MeetingNotesStore onFile(defaults, [plainFile] { return plainFile; });
    try {
        onFile.loadNotes(MeetingNotesScope::Active);
        FAIL() << "listing a file succeeded";
    } catch (const MeetingNotesStoreError& error) {
        EXPECT_EQ(error.kind(), MeetingNotesStoreError::Kind::recordingsDirectoryUnavailable);
    }
    // Here the callback itself fails; its message is carried into the store's error and shown
    // after the general text.
    const MeetingNotesStore unresolved(defaults, []() -> QString { throw FilePaths::FileError(); });
    try {
        unresolved.loadNotes(MeetingNotesScope::Active);
        FAIL() << "listing without a folder succeeded";
    } catch (const MeetingNotesStoreError& error) {
        EXPECT_EQ(error, MeetingNotesStoreError::unavailable(
                             QStringLiteral("Could not access Documents directory")));
        EXPECT_EQ(error.errorDescription(defaults),
                  QStringLiteral(
                      "The recordings folder could not be opened: Could not access Documents directory"));
    }
    const MeetingNotesStore plain = store();
    const auto permission =
        std::make_exception_ptr(NoteFileError(NoteFileError::readNoPermission, recordings));
    // With a known folder the refusal names it; without one there is no path to name, and the
    // error falls back to the general kind.
    EXPECT_EQ(plain.directoryError(permission, recordings),
              MeetingNotesStoreError::permissionDenied(recordings));
    EXPECT_EQ(plain.directoryError(permission, std::nullopt).kind(),
              MeetingNotesStoreError::Kind::recordingsDirectoryUnavailable);
    if (::geteuid() != 0) { // root reads any folder
        QDir().mkpath(recordings);
        // Without the read bit the folder cannot be listed.
        QFile::setPermissions(recordings, QFileDevice::WriteOwner);
        EXPECT_THROW(plain.loadNotes(MeetingNotesScope::Active), MeetingNotesStoreError);
        // Given back so that the temporary folder can be removed.
        QFile::setPermissions(recordings,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST_F(MeetingNotesStoreTest, ListingReadsOnlyTheHeadOfEachFile) {
    // Exactly 16384 bytes without a final line feed: the last line is not read.
    QByteArray exact = "# Head\n## Transcript\n";
    // 21 bytes of headings, 16353 of x and the 10 of the line feed with "last line" make 16384.
    exact += QByteArray(16384 - exact.size() - 10, 'x') + "\nlast line";
    ASSERT_EQ(exact.size(), 16384);
    write(QStringLiteral("exact.md"), exact);
    // No line feed within the head, and its last byte cuts "é" in two: still a row, not a warning.
    QByteArray noLineFeed = "# " + QByteArray(16381, 'y') + "\xc3\xa9 and more";
    // The heading mark takes 2 bytes and the y's 16381, which leaves room for one more: the first
    // byte of é. The title expected below is the y's alone.
    write(QStringLiteral("long.md"), noLineFeed);

    const MeetingNotesLoadResult result = store().loadNotes(MeetingNotesScope::Active);
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(u'\n').toStdString();
    ASSERT_EQ(result.notes.size(), 2);
    for (const MeetingNoteItem& item : result.notes) {
        // Neither row has a date, so their order hangs on modification times; they are told apart
        // by name.
        if (item.url.path().endsWith(QLatin1String("exact.md")))
            EXPECT_FALSE(item.preview->contains(QStringLiteral("last"))) << item.preview->toStdString();
        else
            EXPECT_EQ(item.rawTitle, QString(16381, QLatin1Char('y')));
    }
    // Loading reads the whole file, including the line the listing left out.
    const MeetingNoteDetail detail = store().loadDetail(file(QStringLiteral("exact.md")));
    EXPECT_TRUE(detail.transcript.endsWith(QStringLiteral("last line")));
}

TEST_F(MeetingNotesStoreTest, OrdersRowsByDisplayDateThenModification) {
    // Its file was modified last, yet its row comes last: the Date line counts before the
    // modification time.
    write(QStringLiteral("old.md"), "# Old\n- Date: 2025-01-01T00:00:00Z", at("2025-06-01T00:00:00Z"));
    // Shares its date with the next file, so the later modification decides which goes first.
    write(QStringLiteral("same1.md"), "# Same early\n- Date: 2025-02-01T00:00:00Z",
          at("2025-02-02T00:00:00Z"));
    write(QStringLiteral("same2.md"), "# Same late\n- Date: 2025-02-01T00:00:00Z",
          at("2025-02-03T00:00:00Z"));
    // Has no Date line, so its modification time serves as its date and puts it first.
    write(QStringLiteral("undated.md"), "# Undated", at("2025-03-01T00:00:00Z"));
    EXPECT_EQ(titles(store().loadNotes(MeetingNotesScope::Active)),
              (QStringList{QStringLiteral("Undated"), QStringLiteral("Same late"),
                           QStringLiteral("Same early"), QStringLiteral("Old")}));
}

TEST_F(MeetingNotesStoreTest, LoadsDetailWithResolvedAudio) {
    write(QStringLiteral("m.md"),
          "# M\n- Source File: /gone/elsewhere/m.wav\n## Summary\nS\n## Transcript\n  \n");
    write(QStringLiteral("m.wav"), "RIFF");
    write(QStringLiteral("m.m4a"), "....");
    MeetingNoteDetail detail = store().loadDetail(file(QStringLiteral("m.md")));
    // Both audio files share the note's name, and the .m4a is taken although the source line says
    // .wav.
    EXPECT_EQ(detail.sourceAudioURL, QUrl::fromLocalFile(file(QStringLiteral("m.m4a"))));
    // A transcript of blanks counts as none and gets the placeholder.
    EXPECT_EQ(detail.transcript, QStringLiteral("No transcript is available for this meeting."));
    EXPECT_EQ(detail.summary, QStringLiteral("S"));
    EXPECT_EQ(detail.summaryStatus, APISummaryStatus::none);
    EXPECT_FALSE(detail.summaryDiscoveryPending());

    // No audio lies beside this note, so the path in its source line is returned as it stands.
    write(QStringLiteral("n.md"), "# N\n- Source File: /gone/n.wav\n");
    EXPECT_EQ(store().loadDetail(file(QStringLiteral("n.md"))).sourceAudioURL,
              QUrl::fromLocalFile(QStringLiteral("/gone/n.wav")));
    EXPECT_THROW(store().loadDetail(file(QStringLiteral("missing.md"))), NoteFileError);
}

TEST_F(MeetingNotesStoreTest, ArchivesANoteWithItsAudio) {
    write(QStringLiteral("n.md"),
          "# N\n- Date: 2025-01-01T00:00:00Z\n- Source File: /old/n.wav\n## Summary\nS");
    write(QStringLiteral("n.wav"), "wav");
    write(QStringLiteral("n.m4a"), "m4a");
    // Shares just the start of the note's name and must stay behind.
    write(QStringLiteral("n-copy.wav"), "other");
    const QString archive = store().notesDirectory(MeetingNotesScope::Archived, true);
    const QString moved = store().relocateNote(file(QStringLiteral("n.md")), archive);
    EXPECT_EQ(moved, file(QStringLiteral("Archive/n.md")));
    EXPECT_TRUE(NoteFiles::exists(file(QStringLiteral("Archive/n.wav"))));
    EXPECT_TRUE(NoteFiles::exists(file(QStringLiteral("Archive/n.m4a"))));
    EXPECT_TRUE(NoteFiles::exists(file(QStringLiteral("n-copy.wav"))));
    // Of the two moved audio files the .m4a is written into the source line, and the rest of the
    // text is unchanged.
    EXPECT_EQ(read(QStringLiteral("Archive/n.md")),
              QStringLiteral("# N\n- Date: 2025-01-01T00:00:00Z\n- Source File: ") +
                  file(QStringLiteral("Archive/n.m4a")) + QStringLiteral("\n## Summary\nS"));

    // Back again: the same name in the destination, or the note's own folder, is a clash.
    write(QStringLiteral("n.wav"), "clash");
    // The clash is over the audio alone, as no n.md is left in the recordings folder. The note
    // must stay archived all the same: a move is all or nothing.
    try {
        store().relocateNote(moved, recordings);
        FAIL() << "moved onto an existing file";
    } catch (const NoteFileError& error) {
        EXPECT_EQ(error.code(), NoteFileError::writeFileExists);
    }
    EXPECT_TRUE(NoteFiles::exists(moved));
    EXPECT_THROW(store().relocateNote(moved, archive), NoteFileError);
}

TEST_F(MeetingNotesStoreTest, RollsBackAFailedMove) {
    write(QStringLiteral("r.md"), "# R");
    write(QStringLiteral("r.m4a"), "m4a");
    write(QStringLiteral("r.wav"), "wav");
    // Fails for the .wav only, so whatever was moved before it has to be moved back. Undoing the
    // other two does not trip it, because their names end differently.
    const auto failingOnWav = [](const QString& source, const QString& target) {
        if (source.endsWith(QLatin1String(".wav")))
            throw NoteFileError(NoteFileError::writeUnknown, source);
        NoteFiles::move(source, target);
    };
    const QString archive = file(QStringLiteral("Archive"));
    EXPECT_THROW(store(failingOnWav).relocateNote(file(QStringLiteral("r.md")), archive), NoteFileError);
    // The note and both audio files must be where they were, whichever was moved first.
    for (const char* name : {"r.md", "r.m4a", "r.wav"})
        EXPECT_TRUE(NoteFiles::exists(file(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(QDir(archive).isEmpty());
}

TEST_F(MeetingNotesStoreTest, TrashesAnArchivedNoteIntoTheFreedesktopTrash) {
    write(QStringLiteral("Archive/t.md"), "# T");
    write(QStringLiteral("Archive/t.wav"), "wav");
    write(QStringLiteral("Archive/u.m4a"), "m4a"); // its note is already gone
    store().trashArchivedNote(file(QStringLiteral("Archive/t.md")));
    // The path names a note that does not exist; its audio is found by the shared name and trashed
    // all the same.
    store().trashArchivedNote(file(QStringLiteral("Archive/u.md")));
    EXPECT_TRUE(QDir(file(QStringLiteral("Archive"))).isEmpty());
    QStringList trashed;
    // The desktop trash keeps its files in Trash/files under the data folder, which here lies
    // inside the test's temporary folder.
    for (QDirIterator it(path(QStringLiteral("data/Trash/files")), QDir::Files); it.hasNext();)
        trashed.append(QFileInfo(it.next()).fileName());
    trashed.sort();
    EXPECT_EQ(trashed,
              (QStringList{QStringLiteral("t.md"), QStringLiteral("t.wav"), QStringLiteral("u.m4a")}));
}

TEST_F(MeetingNotesStoreTest, RewritesTitleAndSourceLines) {
    // Serves both tables below; in the second one, title holds the new audio path.
    struct Case {
        const char* before;
        const char* title;
        const char* after;
    };
    // Only the first heading line is replaced. An indented one is not a title, so a new line goes
    // on top. The title is trimmed, and a line break within it becomes a space, or the rest would
    // fall out of the heading.
    const Case titles[] = {
        {"# Old\n# Second\n## Summary", "  New \n", "# New\n# Second\n## Summary"},
        {"  # indented\nbody", "New", "# New\n  # indented\nbody"},
        {"# Old", "Two\nlines", "# Two lines"},
    };
    for (const Case& c : titles) {
        write(QStringLiteral("t.md"), c.before);
        store().updateTitle(file(QStringLiteral("t.md")), QString::fromUtf8(c.title));
        EXPECT_EQ(read(QStringLiteral("t.md")), QString::fromUtf8(c.after)) << c.before;
    }
    write(QStringLiteral("t.md"), "# Keep");
    // A title of blanks would leave an empty heading, so the file is left as it was.
    store().updateTitle(file(QStringLiteral("t.md")), QStringLiteral(" \n"));
    EXPECT_EQ(read(QStringLiteral("t.md")), QStringLiteral("# Keep"));

    // An existing source line is found in either case and rewritten in the standard spelling.
    // Without one, the line goes after the last item of the list above the first section, or right
    // after the title if there is no list; an item below the section does not count.
    const Case sources[] = {
        {"# T\n- Date: d\n- source file: /x\n## S", "/new.wav",
         "# T\n- Date: d\n- Source File: /new.wav\n## S"},
        {"# T\n- Date: d\ntext\n## S\n- late", "/new.wav",
         "# T\n- Date: d\n- Source File: /new.wav\ntext\n## S\n- late"},
        {"# T\n## S", "/new.wav", "# T\n- Source File: /new.wav\n## S"},
        {"# T\n- a\nz", "/new.wav", "# T\n- a\n- Source File: /new.wav\nz"},
    };
    for (const Case& c : sources) {
        write(QStringLiteral("s.md"), c.before);
        store().rewriteSourceFileMetadata(file(QStringLiteral("s.md")), QString::fromUtf8(c.title));
        EXPECT_EQ(read(QStringLiteral("s.md")), QString::fromUtf8(c.after)) << c.before;
    }
}

// Values go by position, so they must follow the field order of ReusablePromptRun. Each run gets
// its own id; prompt and result are fixed because the tests look at order and placement.
ReusablePromptRun makeRun(const char* title, std::optional<quint64> sequence, const char* created) {
    return {QUuid::createUuid(),
            NuvraRunKind::Question,
            QString::fromUtf8(title),
            QStringLiteral("p"),
            QStringLiteral("r"),
            at(created),
            sequence,
            std::nullopt,
            std::nullopt};
}

TEST_F(MeetingNotesStoreTest, AppendsPromptRunsInOrder) {
    const MeetingNotesStore notes = store();
    write(QStringLiteral("a.md"), "# A\n## Summary\nS\n\n## Transcript\nT");
    // No runs, no change: not even an empty section is added.
    notes.appendPromptRuns(file(QStringLiteral("a.md")), {});
    EXPECT_EQ(read(QStringLiteral("a.md")), QStringLiteral("# A\n## Summary\nS\n\n## Transcript\nT"));

    // Two is created later than Ten but has the lower sequence, so it comes first: the sequence
    // outranks the date, and 2 and 10 compare as numbers.
    notes.appendPromptRuns(file(QStringLiteral("a.md")), {makeRun("Ten", 10, "2025-01-01T00:00:00Z"),
                                                          makeRun("Two", 2, "2025-01-02T00:00:00Z")});
    // Appended in a second call, yet expected in front of the runs already there, so an append
    // also orders the section.
    notes.appendPromptRuns(file(QStringLiteral("a.md")),
                           {makeRun("Early", std::nullopt, "2024-01-01T00:00:00Z")});
    const QString text = read(QStringLiteral("a.md"));
    // The section goes in front of the transcript. The note's own blank line stays and the new
    // section brings another.
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("# A\n## Summary\nS\n\n\n## Ask Corvel Results\n### Early\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("```\n\n## Transcript\nT")));
    QStringList order;
    for (const ReusablePromptRun& run : notes.loadDetail(file(QStringLiteral("a.md"))).promptRuns)
        order.append(run.promptTitle);
    EXPECT_EQ(order, (QStringList{QStringLiteral("Early"), QStringLiteral("Two"), QStringLiteral("Ten")}));

    // A section named Nuvra Results is read as well; the append renames its heading and keeps its
    // run.
    write(QStringLiteral("old.md"),
          "# O\n## Nuvra Results\n### Kept\n- Kind: question\n**Result**\n```markdown\nk\n```\n");
    notes.appendPromptRuns(file(QStringLiteral("old.md")),
                           {makeRun("New", std::nullopt, "2025-01-01T00:00:00Z")});
    const QString rewritten = read(QStringLiteral("old.md"));
    EXPECT_FALSE(rewritten.contains(QStringLiteral("Nuvra Results")));
    EXPECT_TRUE(rewritten.startsWith(QStringLiteral("# O\n## Ask Corvel Results\n### Kept\n")));
    EXPECT_EQ(notes.loadDetail(file(QStringLiteral("old.md"))).promptRuns.size(), 2);

    // With no known section to stand before, the runs go at the end after a blank line.
    write(QStringLiteral("end.md"), "# E\nlast");
    notes.appendPromptRuns(file(QStringLiteral("end.md")),
                           {makeRun("R", std::nullopt, "2025-01-01T00:00:00Z")});
    EXPECT_TRUE(
        read(QStringLiteral("end.md")).startsWith(QStringLiteral("# E\nlast\n\n## Ask Corvel Results\n")));
}

TEST_F(MeetingNotesStoreTest, RewritesKeepTheFilesOwnLineBreaksAndCharacters) {
    struct Case {
        const char* name;
        QString lineBreak;
    };
    const Case cases[] = {
        {"CRLF", QStringLiteral("\r\n")},
        {"LF", QStringLiteral("\n")},
        {"CR", QStringLiteral("\r")},
    };
    // A turn holding a line separator, a form feed and a vertical tab, which are text here.
    const QString turn = QStringLiteral("**A:** one") + QChar(0x2028) + QStringLiteral("two\fthree\vfour");
    const MeetingNotesStore notes = store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString& nl = c.lineBreak;
        // The runs belong between head and tail, so the finished file must be head, new section
        // and tail, with both ends untouched.
        const QString head = QStringLiteral("# Old") + nl + QStringLiteral("- Date: d") + nl +
                             QStringLiteral("- Source File: /a.wav") + nl + nl;
        const QString tail =
            QStringLiteral("## Transcript") + nl + turn + nl + QStringLiteral("**B:** end") + nl;
        const QString original = head + tail;
        const QByteArray bytes = original.toUtf8();

        write(QStringLiteral("t.md"), bytes);
        notes.updateTitle(file(QStringLiteral("t.md")), QStringLiteral("New"));
        // Compared as bytes: apart from the title the whole file must be the same, line breaks
        // included.
        EXPECT_EQ(readBytes(QStringLiteral("t.md")),
                  QString(original).replace(QStringLiteral("# Old"), QStringLiteral("# New")).toUtf8());

        write(QStringLiteral("s.md"), bytes);
        notes.rewriteSourceFileMetadata(file(QStringLiteral("s.md")), QStringLiteral("/b.wav"));
        EXPECT_EQ(readBytes(QStringLiteral("s.md")),
                  QString(original).replace(QStringLiteral("/a.wav"), QStringLiteral("/b.wav")).toUtf8());

        write(QStringLiteral("p.md"), bytes);
        notes.appendPromptRuns(file(QStringLiteral("p.md")),
                               {makeRun("Run", std::nullopt, "2025-01-01T00:00:00Z")});
        const QString prompted = QString::fromUtf8(readBytes(QStringLiteral("p.md")));
        EXPECT_TRUE(prompted.startsWith(head)) << prompted.toStdString();
        EXPECT_TRUE(prompted.endsWith(tail)) << prompted.toStdString();
        const QString added = prompted.mid(head.size(), prompted.size() - head.size() - tail.size());
        EXPECT_TRUE(added.contains(QStringLiteral("## Ask Corvel Results") + nl)) << added.toStdString();
        // Whole line breaks are taken out first, so a line feed or carriage return left over is of
        // the wrong kind: in the CRLF file a lone line feed would show up here.
        EXPECT_EQ(QString(added).remove(nl).count(QLatin1Char('\n')) +
                      QString(added).remove(nl).count(QLatin1Char('\r')),
                  0)
            << "the added lines break as the file does";
        // The new section must also read back, which shows that a file with CR alone is split into
        // lines.
        ASSERT_EQ(notes.loadDetail(file(QStringLiteral("p.md"))).promptRuns.size(), 1);
    }
}

TEST_F(MeetingNotesStoreTest, GroupsRowsIntoDatedSections) {
    NoteCalendar calendar;
    // Zone and week start are fixed, so the days do not depend on the machine. Jakarta is at
    // UTC+7: 17:30Z on 31 December is 00:30 on 1 January and so Today, while 16:59Z is 23:59 and
    // Yesterday.
    calendar.timeZone = QTimeZone(QByteArrayLiteral("Asia/Jakarta"));
    calendar.firstWeekday = Qt::Monday;
    const QDateTime now = at("2025-01-01T05:00:00Z"); // Wednesday 12:00 in Jakarta
    const auto item = [](const char* name, const char* date) {
        MeetingNoteItem row;
        row.url = QUrl::fromLocalFile(QString::fromLatin1(name));
        row.displayDate = at(date);
        row.modifiedDate = row.displayDate;
        return row;
    };
    // The rows are out of order. /today-late lies four hours after now and is still Today, and
    // /friday-future falls in the current week, which began on Monday 30 December.
    const QList<MeetingNoteItem> rows{
        item("/monday", "2024-12-30T02:00:00Z"),        item("/today-early", "2024-12-31T17:30:00Z"),
        item("/yesterday", "2024-12-31T16:59:00Z"),     item("/today-late", "2025-01-01T09:00:00Z"),
        item("/friday-future", "2025-01-03T09:00:00Z"), item("/next-week", "2025-01-07T00:00:00Z"),
        item("/sunday-before", "2024-12-29T09:00:00Z"),
    };
    const QList<MeetingNoteSection> sections =
        MeetingNotesStore::groupedSections(rows, calendar, now, defaults);
    QStringList shape;
    for (const MeetingNoteSection& section : sections) {
        QStringList ids;
        for (const MeetingNoteItem& row : section.items)
            ids.append(row.id());
        // One line per section with its first moment in local time, its title and its row ids, so
        // a single comparison checks days, titles and order.
        shape.append(section.date.toTimeZone(calendar.timeZone).toString(Qt::ISODate) + QLatin1Char(' ') +
                     section.title + QLatin1Char(' ') + ids.join(QLatin1Char(',')));
    }
    // Days outside the current week show a date in the system's language, so the expected text is
    // made with the same locale and not written out.
    const QString nextWeekTitle = QLocale::system().toString(QDate(2025, 1, 7), QStringLiteral("d MMM yyyy"));
    const QString sundayTitle = QLocale::system().toString(QDate(2024, 12, 29), QStringLiteral("d MMM yyyy"));
    EXPECT_EQ(
        shape,
        (QStringList{
            QStringLiteral("2025-01-07T00:00:00+07:00 ") + nextWeekTitle + QStringLiteral(" /next-week"),
            QStringLiteral("2025-01-03T00:00:00+07:00 This Week /friday-future"),
            QStringLiteral("2025-01-01T00:00:00+07:00 Today /today-late,/today-early"),
            QStringLiteral("2024-12-31T00:00:00+07:00 Yesterday /yesterday"),
            QStringLiteral("2024-12-30T00:00:00+07:00 This Week /monday"),
            QStringLiteral("2024-12-29T00:00:00+07:00 ") + sundayTitle + QStringLiteral(" /sunday-before"),
        }));
    // With weeks starting on Sunday, 29 December opens the current week instead of closing the
    // last one.
    calendar.firstWeekday = Qt::Sunday;
    EXPECT_EQ(MeetingNotesStore::sectionTitle(calendar.startOfDay(at("2024-12-29T09:00:00Z")), calendar, now,
                                              defaults),
              QStringLiteral("This Week"));
    EXPECT_TRUE(MeetingNotesStore::groupedSections({}, calendar, now, defaults).isEmpty());
}

// Each row's own calendar day, worked out row by row: the sections grouping must give.
QList<std::pair<QDateTime, QStringList>> rowsByOwnDay(QList<MeetingNoteItem> rows,
                                                      const NoteCalendar& calendar) {
    // Sorting first means that the rows gathered for a day below are already in list order.
    MeetingNotesStore::sortInListOrder(rows);
    QList<QDateTime> rowDays;
    QList<QDateTime> days;
    for (const MeetingNoteItem& row : rows) {
        rowDays.append(calendar.startOfDay(row.displayDate));
        // Looks through all days so far and not just the last: where clocks go back over midnight,
        // as in Casey, the rows pass from one day to its neighbour and back again.
        if (!days.contains(rowDays.last())) {
            days.append(rowDays.last());
        }
    }
    // For the same reason the days are ordered on their own, newest first, and not left in the
    // order they were met.
    std::sort(days.begin(), days.end(), [](const QDateTime& a, const QDateTime& b) { return a > b; });
    QList<std::pair<QDateTime, QStringList>> grouped;
    for (const QDateTime& day : days) {
        QStringList ids;
        for (qsizetype index = 0; index < rows.size(); ++index) {
            if (rowDays[index] == day) {
                ids.append(rows[index].id());
            }
        }
        grouped.append({day, ids});
    }
    return grouped;
}

TEST_F(MeetingNotesStoreTest, GroupsRowsByTheirOwnDayAcrossOffsetChanges) {
    struct Case {
        const char* zone;
        const char* around; // an offset change, or a day without one
    };
    const Case cases[] = {
        {"Europe/Berlin", "2026-03-29T01:00:00Z"},       // clocks forward at 02:00
        {"Europe/Berlin", "2026-10-25T01:00:00Z"},       // clocks back at 03:00
        {"America/Sao_Paulo", "2018-02-18T02:00:00Z"},   // back at midnight: 23:00 of the day before again
        {"America/Sao_Paulo", "2018-11-04T03:00:00Z"},   // forward at midnight: the day starts at 01:00
        {"Australia/Lord_Howe", "2026-04-04T15:00:00Z"}, // back half an hour
        {"Antarctica/Casey", "2010-03-04T15:00:00Z"},    // back from 01:59 to 23:00 the day before
        {"Pacific/Apia", "2011-12-30T10:00:00Z"},        // a whole day skipped
        {"Asia/Jakarta", "2025-01-01T05:00:00Z"},        // no change for decades
        {"UTC", "2025-01-01T05:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        SCOPED_TRACE(c.around);
        NoteCalendar calendar;
        calendar.timeZone = QTimeZone(QByteArray(c.zone));
        // A zone the system does not know would be invalid and test nothing.
        ASSERT_TRUE(calendar.timeZone.isValid());
        const QDateTime around = at(c.around);
        QList<MeetingNoteItem> rows;
        // Every 13 minutes over two days either side, newest first; every fifth row has a twin at the
        // same time saved later, placed before it; one row has no date.
        for (qint64 minutes = 2 * 24 * 60; minutes >= -2 * 24 * 60; minutes -= 13) {
            MeetingNoteItem row;
            row.url = QUrl::fromLocalFile(QStringLiteral("/%1").arg(minutes));
            row.displayDate = around.addSecs(minutes * 60);
            row.modifiedDate = row.displayDate;
            // The step of 13 shares no factor with 5, so exactly every fifth row meets this,
            // starting with the first at 2880.
            if (minutes % 5 == 0) {
                MeetingNoteItem twin = row;
                twin.url = QUrl::fromLocalFile(QStringLiteral("/%1-saved-later").arg(minutes));
                twin.modifiedDate = row.modifiedDate.addSecs(60);
                rows.append(twin);
            }
            rows.append(row);
        }
        MeetingNoteItem undated;
        undated.url = QUrl::fromLocalFile(QStringLiteral("/undated"));
        // Put in the middle, out of order, so grouping cannot rely on the rows coming sorted.
        rows.insert(rows.size() / 2, undated);
        const QDateTime now = around;
        QList<MeetingNoteItem> oldestFirst(rows.crbegin(), rows.crend());
        // Both orders are compared with the same expected result: the order of the input must not
        // matter.
        for (const QList<MeetingNoteItem>* input : {&rows, &oldestFirst}) {
            QList<std::pair<QDateTime, QStringList>> grouped;
            for (const MeetingNoteSection& section :
                 MeetingNotesStore::groupedSections(*input, calendar, now, defaults)) {
                QStringList ids;
                for (const MeetingNoteItem& row : section.items) {
                    ids.append(row.id());
                }
                grouped.append({section.date, ids});
            }
            EXPECT_EQ(grouped, rowsByOwnDay(rows, calendar));
        }
    }
}

} // namespace
} // namespace corvel
