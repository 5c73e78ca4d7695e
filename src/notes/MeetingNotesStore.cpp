/*
 * Reads note files into list rows and details, groups rows by day, and edits or moves the files.
 * Loading goes from the folder listing through parseDocument, which turns text into a
 * ParsedNoteDocument, to buildItem, which flattens that into a row. Edits read the whole file into
 * NoteTextLines, change single lines and write the whole text back, so two edits of one note must
 * not overlap. Folder lookup, trashing and moving go through functions given to the constructor.
 * The grouping functions are static and work only on the rows handed to them.
 */
#include "notes/MeetingNotesStore.h"

#include "assistant/MarkdownLines.h"
#include "foundation/AppLogger.h"
#include "foundation/FilePaths.h"
#include "foundation/LocalizationSupport.h"
#include "notes/MarkdownSink.h"
#include "notes/NoteFileError.h"
#include "notes/NoteFiles.h"
#include "notes/NoteTextLines.h"
#include "notes/ReusablePromptRunOrder.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <optional>

namespace corvel {

namespace {

// The part of each file that loadNotes reads when only metadata is wanted; whatever lies beyond it
// cannot reach the row.
constexpr qint64 kHeadBytes = 16384;
const QString kArchiveFolderName = QStringLiteral("Archive");

// Takes the text after the last slash; a bare name without a slash comes back whole, so callers
// may pass either a path or a name.
QString fileName(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

QString baseName(const QString& path) {
    const QString name = fileName(path);
    // A dot at position 0 does not count as the start of an extension: "call.v2.md" gives
    // "call.v2", but ".md" stays ".md".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Why a note file could not be read, in the words of the log.
QString unreadableReason(const NoteFileError& error, const QString& path) {
    switch (error.code()) {
    case NoteFileError::noSuchFile:
        return QStringLiteral("missing");
    case NoteFileError::readNoPermission:
        return QStringLiteral("no_permission");
    case NoteFileError::readInapplicableStringEncoding:
        return QStringLiteral("not_utf8");
    default:
        break;
    }
    // The remaining codes do not say what went wrong, so the path is looked at again: something
    // that exists but is no regular file, such as a folder named "x.md", gets its own reason.
    const QFileInfo entry(path);
    return entry.exists() && !entry.isFile() ? QStringLiteral("not_a_regular_file")
                                             : QStringLiteral("read_failed");
}

QString extension(const QString& path) {
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Uses the same dot rule as baseName, so for a name with text after its last dot the two split
    // at the same place.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Adds a slash only where the folder lacks one, so "/" and "a" give "/a" and not "//a".
QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name)
                                             : QString(folder + QLatin1Char('/') + name);
}

// Stands in for a modification time that cannot be read; being in year 1, it puts the row at the
// old end of a newest-first list.
QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// Strict "comes before" for the sort algorithms: rows equal in both dates precede each other in
// neither direction, which lets a stable sort keep their incoming order.
bool precedesInListOrder(const MeetingNoteItem& a, const MeetingNoteItem& b) {
    if (a.displayDate != b.displayDate) {
        return a.displayDate > b.displayDate;
    }
    return a.modifiedDate > b.modifiedDate;
}

// One calendar day as the instants [start, end), known only where the zone's offset stays the same
// from its first instant through the next day's first: then every instant inside has that day's date.
// (Where the offset changes during the day, a clock set back can make the date run backwards for a
// while, so such a day is left to a conversion per row.)
struct SteadyDay {
    qint64 start = 0;
    qint64 end = 0;

    static std::optional<SteadyDay> of(const QDateTime& dayStart, const NoteCalendar& calendar) {
        const QTimeZone& zone = calendar.timeZone;
        // Without transition data nextTransition could not vouch for the day, so such zones give
        // nothing and their rows take the conversion path.
        if (!dayStart.isValid() || !zone.hasTransitions()) {
            return std::nullopt;
        }
        // The next day's start is computed from the calendar date, not by adding 24 hours, because
        // a day with a clock change is shorter or longer than that.
        const QDateTime nextDayStart = dayStart.toTimeZone(zone).date().addDays(1).startOfDay(zone);
        if (!nextDayStart.isValid()) {
            return std::nullopt;
        }
        // nextTransition looks strictly after dayStart, and a change exactly at the next day's
        // start also rules the day out, hence "<=".
        if (const QDateTime change = zone.nextTransition(dayStart).atUtc;
            change.isValid() && change <= nextDayStart) {
            return std::nullopt;
        }
        return SteadyDay{dayStart.toMSecsSinceEpoch(), nextDayStart.toMSecsSinceEpoch()};
    }

    bool contains(const QDateTime& time) const {
        if (!time.isValid()) {
            return false;
        }
        const qint64 instant = time.toMSecsSinceEpoch();
        // The end is exclusive: the first instant of the next day already belongs to that day.
        return instant >= start && instant < end;
    }
};

} // namespace

// Empty functions are replaced here, so the methods can call all three without testing them. The
// default provider captures the defaults pointer and not this, so it stays usable in a copy of the
// store.
MeetingNotesStore::MeetingNotesStore(const UserDefaults& defaults, DirectoryProvider directoryProvider,
                                     ItemTrasher itemTrasher, ItemMover itemMover)
    : defaults_(&defaults)
    , directoryProvider_(std::move(directoryProvider))
    , itemTrasher_(std::move(itemTrasher))
    , itemMover_(std::move(itemMover))
    , markdown_(defaults) {
    if (!directoryProvider_)
        directoryProvider_ = [defaults = defaults_] { return FilePaths::recordingsDirectory(*defaults); };
    if (!itemTrasher_)
        itemTrasher_ = NoteFiles::moveToTrash;
    if (!itemMover_)
        itemMover_ = NoteFiles::move;
}

// Asks the provider on each call and keeps no result, so a changed recordings folder takes effect
// with the next call.
QString MeetingNotesStore::rootDirectory(bool createIfNeeded) const {
    const QString root = directoryProvider_();
    if (createIfNeeded && !NoteFiles::exists(root))
        NoteFiles::createDirectory(root);
    return root;
}

QString MeetingNotesStore::notesDirectory(MeetingNotesScope scope, bool createIfNeeded) const {
    // The root is created in either case; createIfNeeded decides only about the archive folder
    // inside it.
    const QString root = rootDirectory(true);
    if (scope == MeetingNotesScope::Active)
        return root;
    const QString archive = joined(root, kArchiveFolderName);
    if (createIfNeeded && !NoteFiles::exists(archive))
        NoteFiles::createDirectory(archive);
    return archive;
}

// Rethrows the stored exception to sort it by type, so error must hold one. An error that is
// already a MeetingNotesStoreError passes through unchanged, and std::exception comes last as the
// general case.
MeetingNotesStoreError MeetingNotesStore::directoryError(std::exception_ptr error,
                                                         const std::optional<QString>& folderPath) const {
    try {
        std::rethrow_exception(error);
    } catch (const MeetingNotesStoreError& storeError) {
        return storeError;
    } catch (const NoteFileError& fileError) {
        const bool permission = fileError.code() == NoteFileError::readNoPermission ||
                                fileError.code() == NoteFileError::writeNoPermission;
        // A denial can be reported as such only when the folder is known; otherwise it ends up as
        // "unavailable" with the file error's own description.
        if (permission && folderPath)
            return MeetingNotesStoreError::permissionDenied(*folderPath);
        return MeetingNotesStoreError::unavailable(fileError.localizedDescription(*defaults_));
    } catch (const FilePaths::FileError& pathError) {
        return MeetingNotesStoreError::unavailable(pathError.errorDescription());
    } catch (const std::exception& other) {
        return MeetingNotesStoreError::unavailable(QString::fromLocal8Bit(other.what()));
    }
}

QStringList MeetingNotesStore::markdownFilePaths(MeetingNotesScope scope) const {
    QString folder;
    try {
        folder = notesDirectory(scope, true);
    } catch (...) {
        // Resolving or creating the folder failed, so there is no path to name yet; the listing
        // below passes the folder, which lets a denied permission name it.
        throw directoryError(std::current_exception(), std::nullopt);
    }
    QStringList names;
    try {
        names = NoteFiles::visibleEntries(folder);
    } catch (...) {
        throw directoryError(std::current_exception(), folder);
    }
    QStringList paths;
    for (const QString& name : names) {
        // Compares in lower case, so "call.MD" is listed too. Only the name is tested here;
        // whether the entry can be read shows in loadNotes.
        if (extension(name).toLower() == QLatin1String("md"))
            paths.append(joined(folder, name));
    }
    return paths;
}

// Each file has its own try block, so one unreadable note costs only its own content. Folder
// errors come from markdownFilePaths, outside that block, and end the whole load.
MeetingNotesLoadResult MeetingNotesStore::loadNotes(MeetingNotesScope scope, bool metadataOnly) const {
    MeetingNotesLoadResult result;
    for (const QString& path : markdownFilePaths(scope)) {
        try {
            const NoteFiles::Metadata metadata = NoteFiles::metadata(path);
            // With metadataOnly the preview and flags such as hasSummary are worked out from the
            // head alone. The size is not affected, since it comes from the file's metadata.
            const QString text =
                metadataOnly ? NoteFiles::readHead(path, kHeadBytes) : NoteFiles::readText(path);
            result.notes.append(
                buildItem(parseDocument(text, baseName(path), metadata.modified, metadata.size), path));
        } catch (const NoteFileError& error) {
            AppLogger::ui().error(LogLine(u"meeting_notes.file_unreadable")
                                      .field(u"file", fileName(path))
                                      .field(u"reason", unreadableReason(error, path))
                                      .field(u"code", static_cast<int>(error.code())));
            result.warnings.append(fileName(path) + QStringLiteral(": ") +
                                   error.localizedDescription(*defaults_));
            // The file still gets a row, so the list shows that it exists even though its content
            // could not be read.
            result.notes.append(fallbackItem(path));
        }
    }
    sortInListOrder(result.notes);
    return result;
}

// Always reads the whole file, unlike the list. There is no fallback row here: a read error goes
// to the caller.
MeetingNoteDetail MeetingNotesStore::loadDetail(const QString& notePath) const {
    const NoteFiles::Metadata metadata = NoteFiles::metadata(notePath);
    const QString text = NoteFiles::readText(notePath);
    const ParsedNoteDocument document =
        parseDocument(text, baseName(notePath), metadata.modified, metadata.size);
    MeetingNoteDetail detail;
    detail.item = buildItem(document, notePath);
    detail.rawMarkdown = text;
    detail.summary = document.summary;
    const QString transcript = document.transcript.value_or(QString()).trimmed();
    // The placeholder goes only into the detail's transcript; parseDocument keeps a missing
    // transcript as nullopt, so the preview is never made from the placeholder.
    detail.transcript = transcript.isEmpty()
                            ? LocalizationSupport::localizedString(
                                  QStringLiteral("meeting_notes_transcript_unavailable"), *defaults_)
                            : transcript;
    detail.sourceAudioURL = document.sourceAudioURL;
    detail.speakerTurns = document.speakerTurns;
    detail.promptRuns = document.promptRuns;
    detail.errorNote = document.errorNote;
    detail.transcriptMetadata = document.transcriptMetadata;
    return detail;
}

// Splits the text once and feeds the same lines to the metadata and section parsers. The order of
// assignments matters towards the end: the display title needs the summary and displayDate, and
// the preview needs the summary, transcript and speaker turns.
ParsedNoteDocument MeetingNotesStore::parseDocument(const QString& markdown, const QString& fallbackTitle,
                                                    const QDateTime& modifiedDate,
                                                    qint64 fileSizeBytes) const {
    const QStringList lines = markdown::splitLines(markdown);
    const QHash<QString, QString> facts = markdown_.parseMetadata(lines);
    const QHash<QString, QString> sections = markdown_.parseSections(lines);
    // Returns nullopt for a section that is absent, which keeps it apart from one that is present
    // but empty; fact below does the same for metadata. Both look keys up exactly as spelled, here
    // in lower case.
    const auto section = [&sections](const char* name) -> std::optional<QString> {
        const auto found = sections.constFind(QString::fromLatin1(name));
        return found == sections.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };
    const auto fact = [&facts](const char* key) -> std::optional<QString> {
        const auto found = facts.constFind(QString::fromLatin1(key));
        return found == facts.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };

    ParsedNoteDocument document;
    document.rawTitle = MeetingNoteMarkdown::parsedTitle(markdown, fallbackTitle);
    if (const std::optional<QString> date = fact("date"))
        document.parsedDate = markdown_.parseDateValue(*date);
    if (const std::optional<QString> duration = fact("duration"))
        document.duration = MeetingNoteMarkdown::leadingNumber(*duration);
    if (const std::optional<QString> source = fact("source file"))
        document.sourceAudioURL = resolveAudioFileURL(*source);
    if (const std::optional<QString> note = fact("note"); note && !note->trimmed().isEmpty())
        document.errorNote = note->trimmed();
    document.transcriptMetadata = MarkdownSink::transcriptMetadata(markdown);
    document.summary = markdown_.normalizedSummary(section("summary"));
    if (const std::optional<QString> transcript = section("transcript");
        transcript && !transcript->trimmed().isEmpty())
        document.transcript = transcript->trimmed();
    document.speakerTurns = markdown_.parseSpeakerTurns(section("speaker identification"));
    document.promptRuns = markdown_.parsePromptRuns(markdown_.promptRunsSection(sections));
    document.modifiedDate = modifiedDate;
    document.fileSizeBytes = fileSizeBytes;
    // A note without a usable date line is placed by its file's modification time; parsedDate
    // stays empty, so the two cases can still be told apart.
    document.displayDate = document.parsedDate.value_or(modifiedDate);
    // Title choice in order: the note's own title if it is meaningful, then one made from the
    // summary, then one made from the display date.
    if (markdown_.isMeaningfulTitle(document.rawTitle, fallbackTitle))
        document.displayTitle = document.rawTitle;
    else if (const std::optional<QString> summaryTitle = markdown_.makeSummaryTitle(document.summary))
        document.displayTitle = *summaryTitle;
    else
        document.displayTitle = markdown_.fallbackMeetingTitle(document.displayDate);
    document.preview = markdown_.makePreview(document.summary, document.transcript, document.speakerTurns);
    return document;
}

// Tries the path as written, then the place FilePaths gives for the same base name, for which
// "/old/call.m4a" is looked up as "call". If neither exists the written path is still returned, so
// a URL from here does not prove that the file is there. Only a blank value gives nullopt.
std::optional<QUrl> MeetingNotesStore::resolveAudioFileURL(const QString& sourceFileValue) const {
    const QString path = sourceFileValue.trimmed();
    if (path.isEmpty())
        return std::nullopt;
    if (NoteFiles::exists(path))
        return QUrl::fromLocalFile(path);
    try {
        const QString moved = FilePaths::audioFilePath(baseName(path), *defaults_);
        if (NoteFiles::exists(moved))
            return QUrl::fromLocalFile(moved);
    } catch (const FilePaths::FileError&) {
        // No recordings folder to look in: the written path stands.
    }
    return QUrl::fromLocalFile(path);
}

MeetingNoteItem MeetingNotesStore::buildItem(const ParsedNoteDocument& document,
                                             const QString& notePath) const {
    MeetingNoteItem item;
    item.url = QUrl::fromLocalFile(notePath);
    item.title = document.displayTitle;
    item.rawTitle = document.rawTitle;
    item.preview = document.preview;
    item.displayDate = document.displayDate;
    item.parsedDate = document.parsedDate;
    item.modifiedDate = document.modifiedDate;
    item.fileSizeBytes = document.fileSizeBytes;
    item.duration = document.duration;
    item.transcriptMetadata = document.transcriptMetadata;
    item.hasSummary = document.summary.has_value();
    item.hasSpeakerTurns = !document.speakerTurns.isEmpty();
    // One turn with either a start or an end time is enough; an empty list gives false.
    item.hasTimestamps = std::any_of(document.speakerTurns.begin(), document.speakerTurns.end(),
                                     [](const SpeakerTurn& turn) { return turn.startTime || turn.endTime; });
    return item;
}

// Builds a row from file metadata alone, leaving the fields that need the text at their defaults.
// loadNotes calls it while handling a read error.
MeetingNoteItem MeetingNotesStore::fallbackItem(const QString& notePath) const {
    NoteFiles::Metadata metadata{distantPast(), 0};
    // The metadata may be the very thing that failed in loadNotes. A second NoteFileError must
    // stop here, or it would leave that handler and end the load of all other notes.
    try {
        metadata = NoteFiles::metadata(notePath);
    } catch (const NoteFileError&) {
        // Keeps the distant past and a size of 0.
    }
    MeetingNoteItem item;
    item.url = QUrl::fromLocalFile(notePath);
    item.title = markdown_.fallbackMeetingTitle(metadata.modified);
    item.displayDate = metadata.modified;
    item.modifiedDate = metadata.modified;
    item.fileSizeBytes = metadata.size;
    return item;
}

// Uses the same comparison as the rows within groupedDays, so the flat list and the day groups
// agree on order.
void MeetingNotesStore::sortInListOrder(QList<MeetingNoteItem>& items) {
    std::stable_sort(items.begin(), items.end(), precedesInListOrder);
}

QString MeetingNotesStore::sectionTitle(const QDateTime& day, const NoteCalendar& calendar,
                                        const QDateTime& now, const UserDefaults& defaults) {
    const auto text = [&defaults](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
    };
    // The order of the tests decides: today also lies in this week, and so may yesterday. Where
    // weeks start on Monday, a Monday's preceding Sunday is still titled yesterday although it is
    // in another week.
    if (calendar.isSameDay(day, now))
        return text("meeting_notes_group_today");
    if (const QDateTime yesterday = calendar.dayBefore(now);
        yesterday.isValid() && calendar.isSameDay(day, yesterday))
        return text("meeting_notes_group_yesterday");
    if (calendar.isSameWeek(day, now))
        return text("meeting_notes_group_this_week");
    // Converts to the calendar's zone before taking the date; in another zone the same instant can
    // fall on the neighbouring date.
    return QLocale::system().toString(day.toTimeZone(calendar.timeZone).date(), QStringLiteral("d MMM yyyy"));
}

// The result holds positions, so it is valid only for this items list in this order. Example: rows
// Tuesday 15:00, Tuesday 09:00 and Monday 20:00 give Tuesday with rows 0 and 1, then Monday with
// row 2. Row 1 is placed through lastDay, while rows 0 and 2 each open a day.
QList<MeetingNoteDay> MeetingNotesStore::groupedDays(const QList<MeetingNoteItem>& items,
                                                     const NoteCalendar& calendar, const QDateTime& now,
                                                     const UserDefaults& defaults) {
    QList<MeetingNoteDay> days;
    // Days by their first instant, so that thousands of rows over hundreds of days find theirs without
    // a walk over the others; rows without a valid date share one day of their own.
    QHash<qint64, qsizetype> dayByStart;
    qsizetype undatedDay = -1;
    // The day of the last row placed, while its offset holds: rows mostly come in list order, so the
    // next one usually falls inside it and needs no time-zone conversion.
    std::optional<SteadyDay> lastDay;
    qsizetype lastIndex = -1;
    for (qsizetype row = 0; row < items.size(); ++row) {
        const MeetingNoteItem& item = items.at(row);
        if (lastDay && lastDay->contains(item.displayDate)) {
            days[lastIndex].rows.append(row);
            continue;
        }
        const QDateTime day = calendar.startOfDay(item.displayDate);
        // Starts from the undated group, which is -1 until a row without a valid date has made
        // one. A valid day overwrites this with its own lookup, so -1 below means that the group
        // is yet to be created.
        qsizetype index = undatedDay;
        if (day.isValid()) {
            index = dayByStart.value(day.toMSecsSinceEpoch(), -1);
        }
        if (index < 0) {
            index = days.size();
            days.append({day, QString(), {}});
            if (day.isValid()) {
                dayByStart.insert(day.toMSecsSinceEpoch(), index);
            } else {
                undatedDay = index;
            }
        }
        days[index].rows.append(row);
        // Gives nothing for an undated group or a day with an offset change; the next row then
        // takes the full lookup, which finds the same group.
        lastDay = SteadyDay::of(day, calendar);
        lastIndex = index;
    }
    // Must wait until all rows are placed: dayByStart, undatedDay and lastIndex hold positions in
    // days, which sorting makes meaningless.
    std::sort(days.begin(), days.end(),
              [](const MeetingNoteDay& a, const MeetingNoteDay& b) { return a.date > b.date; });
    const auto precedes = [&items](qsizetype a, qsizetype b) {
        return precedesInListOrder(items.at(a), items.at(b));
    };
    for (MeetingNoteDay& day : days) {
        day.title = sectionTitle(day.date, calendar, now, defaults);
        // Rows usually come in list order already; sorting again would only keep their order.
        if (!std::is_sorted(day.rows.cbegin(), day.rows.cend(), precedes)) {
            std::stable_sort(day.rows.begin(), day.rows.end(), precedes);
        }
    }
    return days;
}

QList<MeetingNoteSection> MeetingNotesStore::groupedSections(const QList<MeetingNoteItem>& items,
                                                             const NoteCalendar& calendar,
                                                             const QDateTime& now,
                                                             const UserDefaults& defaults) {
    QList<MeetingNoteSection> sections;
    for (const MeetingNoteDay& day : groupedDays(items, calendar, now, defaults)) {
        MeetingNoteSection section{day.date, day.title, {}};
        section.items.reserve(day.rows.size());
        // Follows the positions in the day's own order, so the copies come out already sorted.
        for (const qsizetype row : day.rows) {
            section.items.append(items.at(row));
        }
        sections.append(std::move(section));
    }
    return sections;
}

QStringList MeetingNotesStore::relatedFiles(const QString& notePath) const {
    const QString folder = QFileInfo(notePath).path();
    const QString base = baseName(notePath);
    // The note is listed first and without a check that it exists; the audio files are added only
    // if found. relocateNote moves the files in this order.
    QStringList files{notePath};
    for (const char* suffix : {".m4a", ".wav"}) {
        const QString audio = joined(folder, base + QString::fromLatin1(suffix));
        if (NoteFiles::exists(audio))
            files.append(audio);
    }
    return files;
}

std::optional<QString> MeetingNotesStore::preferredAudioPath(const QString& folder,
                                                             const QString& base) const {
    // Order is preference: when both files exist, the ".m4a" is returned.
    for (const char* suffix : {".m4a", ".wav"}) {
        const QString audio = joined(folder, base + QString::fromLatin1(suffix));
        if (NoteFiles::exists(audio))
            return audio;
    }
    return std::nullopt;
}

// Works in three steps: check all targets, move all files, then fix the audio path inside the
// moved note. Keeping the checks in a loop of their own means that a clash on the last file is
// found while the first is still in its place.
QString MeetingNotesStore::relocateNote(const QString& notePath, const QString& destinationFolder) const {
    if (!NoteFiles::exists(destinationFolder))
        NoteFiles::createDirectory(destinationFolder);
    const QStringList files = relatedFiles(notePath);
    for (const QString& file : files) {
        const QString target = joined(destinationFolder, fileName(file));
        if (NoteFiles::exists(target))
            throw NoteFileError(NoteFileError::writeFileExists, target);
    }
    QList<std::pair<QString, QString>> moved;
    for (const QString& file : files) {
        const QString target = joined(destinationFolder, fileName(file));
        try {
            itemMover_(file, target);
        } catch (...) {
            // Undoes finished moves in reverse. If the note and the ".m4a" have moved and the
            // ".wav" fails, the ".m4a" goes back first, then the note. A pair is skipped if its
            // moved file is gone or its old place is taken, so nothing is overwritten.
            for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
                if (NoteFiles::exists(it->second) && !NoteFiles::exists(it->first)) {
                    try {
                        itemMover_(it->second, it->first);
                    } catch (...) {
                        // Best effort: the next pair is still tried.
                    }
                }
            }
            // The inner handler has finished by now, so this rethrows the error of the failed move
            // and not one from the rollback.
            throw;
        }
        // Recorded only after the mover has returned, so the rollback list holds completed moves
        // only.
        moved.append({file, target});
    }
    const QString newPath = joined(destinationFolder, fileName(notePath));
    // Runs after the moves because it edits the note at its new path and looks for the audio in
    // the destination folder.
    rewriteSourceFileMetadata(newPath, preferredAudioPath(destinationFolder, baseName(notePath)));
    return newPath;
}

// Replaces the first source line or, if there is none, adds one to the metadata bullets. Without
// an audio path the note is left as it is.
void MeetingNotesStore::rewriteSourceFileMetadata(const QString& notePath,
                                                  const std::optional<QString>& newAudioPath) const {
    if (!newAudioPath)
        return;
    NoteTextLines text(NoteFiles::readText(notePath));
    const QStringList& lines = text.lines();
    const QString newLine = QStringLiteral("- Source File: ") + *newAudioPath;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Ignores case and surrounding spaces when matching, but the replacement is written in the
        // standard form.
        if (lines[i].trimmed().toLower().startsWith(QLatin1String("- source file:"))) {
            text.replace(i, newLine);
            NoteFiles::writeText(notePath, text.text());
            return;
        }
    }
    // Finds the first "## " heading; with none, heading equals the line count and the search below
    // covers the whole note.
    qsizetype heading = 0;
    while (heading < lines.size() && !lines[heading].trimmed().startsWith(QLatin1String("## ")))
        ++heading;
    // Goes after the last bullet above the heading, or right before the heading if there is no
    // bullet. For "# T", "", "- Date: x", "", "## Summary" the heading is 4 and the last bullet 2,
    // so the line is inserted at 3.
    qsizetype insertion = heading;
    for (qsizetype i = heading - 1; i >= 0; --i) {
        if (lines[i].trimmed().startsWith(QLatin1String("- "))) {
            insertion = i + 1;
            break;
        }
    }
    text.insert(insertion, newLine);
    NoteFiles::writeText(notePath, text.text());
}

void MeetingNotesStore::trashArchivedNote(const QString& notePath) const {
    for (const QString& file : relatedFiles(notePath)) {
        // relatedFiles names the note unchecked, so this test lets the audio be trashed even when
        // the note itself is already gone.
        if (NoteFiles::exists(file))
            itemTrasher_(file);
    }
}

void MeetingNotesStore::updateTitle(const QString& notePath, const QString& newTitle) const {
    // A line break in the title would start a line of its own, such as a "## " heading.
    QString title = newTitle.trimmed();
    for (QChar& c : title) {
        if (markdown::isNewline(c))
            c = QLatin1Char(' ');
    }
    // A blank title leaves the file untouched, so the existing heading is kept.
    if (title.isEmpty())
        return;
    NoteTextLines text(NoteFiles::readText(notePath));
    const QString titleLine = QStringLiteral("# ") + title;
    const QStringList& lines = text.lines();
    // Matches a first-level heading at the very start of a line; "## Summary" does not match
    // because its second character is not a space. Only the first match is replaced, and a note
    // without one gets the title as its first line.
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [](const QString& line) { return line.startsWith(QLatin1String("# ")); });
    if (found != lines.end())
        text.replace(found - lines.begin(), titleLine);
    else
        text.insert(0, titleLine);
    NoteFiles::writeText(notePath, text.text());
}

// Merges the new runs with those already in the note, sorts them together and renders one section,
// which replaces the old section or is inserted as a new one. An empty list returns before the
// file is read.
void MeetingNotesStore::appendPromptRuns(const QString& notePath,
                                         const QList<ReusablePromptRun>& runs) const {
    if (runs.isEmpty())
        return;
    NoteTextLines text(NoteFiles::readText(notePath));
    const QStringList& lines = text.lines();
    const QList<ReusablePromptRun> existing =
        markdown_.parsePromptRuns(markdown_.promptRunsSection(markdown_.parseSections(lines)));
    const QList<ReusablePromptRun> merged = ReusablePromptRunOrder::sorted(existing + runs);
    const QStringList section = MarkdownSink::promptRunsSectionLines(merged);
    std::optional<MeetingNoteMarkdown::LineRange> range;
    // The names are tried in this order and the first that has a section wins, wherever it stands
    // in the note. The section is then replaced as a whole, heading style included, by what
    // MarkdownSink renders.
    for (const char* name : {"ask corvel results", "nuvra results", "ai prompt runs"}) {
        if ((range = markdown_.sectionRange(QString::fromLatin1(name), lines)))
            break;
    }
    if (range) {
        text.remove(range->first, range->second - range->first);
        for (qsizetype i = 0; i < section.size(); ++i)
            text.insert(range->first + i, section[i]);
    } else {
        QStringList block;
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            block.append(QString());
        block.append(section);
        // Computed once before inserting: lines refers to the text being edited, so asking again
        // inside the loop would see a note that has already shifted.
        const qsizetype at = markdown_.preferredPromptRunsInsertionIndex(lines);
        for (qsizetype i = 0; i < block.size(); ++i)
            text.insert(at + i, block[i]);
    }
    NoteFiles::writeText(notePath, text.text());
}

} // namespace corvel
