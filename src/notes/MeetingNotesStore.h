#pragma once

#include "notes/MeetingNoteDay.h"
#include "notes/MeetingNoteDetail.h"
#include "notes/MeetingNoteItem.h"
#include "notes/MeetingNoteMarkdown.h"
#include "notes/MeetingNoteSection.h"
#include "notes/MeetingNotesScope.h"
#include "notes/MeetingNotesStoreError.h"
#include "notes/NoteCalendar.h"
#include "notes/ParsedNoteDocument.h"
#include "notes/ReusablePromptRun.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace corvel {

class UserDefaults;

struct MeetingNotesLoadResult {
    QList<MeetingNoteItem> notes;
    QStringList warnings; // one per unreadable note file: "<file name>: <description>"
};

// The local notes: one Markdown file per meeting in the recordings folder, archived ones in its
// "Archive" subfolder, each beside its audio (".m4a" and/or ".wav") under the same base name. Lists,
// loads, moves, renames, trashes and extends note files. A value without mutable state whose
// operations block on the disk: the app calls them only on its one note-file worker, so each
// read-edit-write of a note runs whole before the next. Failures are NoteFileError unless said.
class MeetingNotesStore {
public:
    // The recordings folder; throws when it cannot be resolved.
    using DirectoryProvider = std::function<QString()>;
    // Takes one file out of its folder (to the Trash) or throws.
    using ItemTrasher = std::function<void(const QString& path)>;
    // Moves one file, never replacing a target, or throws.
    using ItemMover = std::function<void(const QString& source, const QString& target)>;

    // `defaults` (not owned, outlives the store) gives the app language and the recordings folder
    // in use; empty functions take the defaults: FilePaths' folder, the freedesktop Trash, a rename.
    explicit MeetingNotesStore(const UserDefaults& defaults, DirectoryProvider directoryProvider = {},
                               ItemTrasher itemTrasher = {}, ItemMover itemMover = {});

    const MeetingNoteMarkdown& markdown() const { return markdown_; }

    QString rootDirectory(bool createIfNeeded) const;
    QString notesDirectory(MeetingNotesScope scope, bool createIfNeeded) const;
    // Throws MeetingNotesStoreError; an unreadable note gives a warning and a fallback row.
    MeetingNotesLoadResult loadNotes(MeetingNotesScope scope, bool metadataOnly = true) const;
    MeetingNoteDetail loadDetail(const QString& notePath) const;
    // The folder error an exception stands for, worded for the user.
    MeetingNotesStoreError directoryError(std::exception_ptr error,
                                          const std::optional<QString>& folderPath) const;

    ParsedNoteDocument parseDocument(const QString& markdown, const QString& fallbackTitle,
                                     const QDateTime& modifiedDate, qint64 fileSizeBytes) const;
    std::optional<QUrl> resolveAudioFileURL(const QString& sourceFileValue) const;

    // Rows grouped by calendar day, newest day first, each titled today, yesterday, this week or its
    // date; each day names its rows by their position in `items`. Touches no file.
    static QList<MeetingNoteDay> groupedDays(const QList<MeetingNoteItem>& items,
                                             const NoteCalendar& calendar, const QDateTime& now,
                                             const UserDefaults& defaults);
    // The same days holding copies of their rows.
    static QList<MeetingNoteSection> groupedSections(const QList<MeetingNoteItem>& items,
                                                     const NoteCalendar& calendar, const QDateTime& now,
                                                     const UserDefaults& defaults);
    static QString sectionTitle(const QDateTime& day, const NoteCalendar& calendar, const QDateTime& now,
                                const UserDefaults& defaults);
    // Newest displayDate first, then newest modifiedDate; stable.
    static void sortInListOrder(QList<MeetingNoteItem>& items);

    // Moves the note with its audio into `destinationFolder` and points its "- Source File: " line
    // there; returns the new note path. A name clash fails (516) before anything moves; a failed move
    // is rolled back as far as possible.
    QString relocateNote(const QString& notePath, const QString& destinationFolder) const;
    QStringList relatedFiles(const QString& notePath) const;
    std::optional<QString> preferredAudioPath(const QString& folder, const QString& baseName) const;
    void rewriteSourceFileMetadata(const QString& notePath, const std::optional<QString>& newAudioPath) const;
    void trashArchivedNote(const QString& notePath) const;
    void updateTitle(const QString& notePath, const QString& newTitle) const;
    void appendPromptRuns(const QString& notePath, const QList<ReusablePromptRun>& runs) const;

private:
    QStringList markdownFilePaths(MeetingNotesScope scope) const;
    MeetingNoteItem buildItem(const ParsedNoteDocument& document, const QString& notePath) const;
    MeetingNoteItem fallbackItem(const QString& notePath) const;

    const UserDefaults* defaults_;
    DirectoryProvider directoryProvider_;
    ItemTrasher itemTrasher_;
    ItemMover itemMover_;
    MeetingNoteMarkdown markdown_;
};

} // namespace corvel
