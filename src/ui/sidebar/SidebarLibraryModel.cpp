/*
 * Builds the rows of the sidebar library and serves them to a Qt view. setInput stores the input,
 * rowsFor lays out the full target list from it, and applyRows edits rows_ step by step until it
 * matches, announcing each step to the view. A row's kind then decides its flags and wording,
 * while data maps roles onto the stored row. Selection, expansion and counts are fixed when the
 * rows are built; localized strings are not stored in them.
 */
#include "ui/sidebar/SidebarLibraryModel.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "ui/shared/PendingMeetingStatusPresentation.h"
#include "ui/sidebar/SidebarRules.h"

#include <QHash>
#include <QSet>

namespace corvel {

namespace {

using Kind = SidebarLibraryRow::Kind;

// The key is the row's identity, so a kind built this way may occur once per list unless the
// caller replaces the key, as the row for an empty group does.
SidebarLibraryRow plainRow(Kind kind, const char* key) {
    SidebarLibraryRow row;
    row.kind = kind;
    row.key = QString::fromLatin1(key);
    return row;
}

// An unset selection matches no note. A note listed in both sections gets the same answer twice,
// so both of its rows are selected.
bool isSelectedNote(const SidebarLibraryInput& input, const MeetingNoteItem& note) {
    return input.selectedNoteID && *input.selectedNoteID == note.id();
}

// Each group's notes as positions in `notes`, in that order: one pass over the notes serves every
// group, however many there are.
QHash<QString, QList<qsizetype>> filedNotes(const QList<MeetingNoteItem>& notes) {
    QHash<QString, QList<qsizetype>> filed;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        // Notes in groups a, none, a, b give a: 0, 2 and b: 3. An ID that belongs to no listed
        // group is collected too, but is not looked up later, so such a note appears under
        // meetings alone.
        if (const std::optional<QString>& groupID = notes.at(i).groupID; groupID.has_value()) {
            filed[*groupID].append(i);
        }
    }
    return filed;
}

void appendGroupsSection(const SidebarLibraryInput& input, QList<SidebarLibraryRow>& rows) {
    rows.append(plainRow(Kind::groupsHeading, "groupsHeading"));
    const QHash<QString, QList<qsizetype>> filedByGroup = filedNotes(input.notes);
    // The editor for a new group sits directly under the heading, above the first group.
    if (input.editor == SidebarLibraryInput::Editor::create) {
        rows.append(plainRow(Kind::groupEditor, "groupEditor"));
    }
    for (const MeetingNoteGroup& group : input.groups) {
        // The rename editor stands in for the group's header and, through the continue, for its
        // notes as well. It shares its key with the create editor, so going from one to the other
        // moves and updates a single row. The group is attached so that text() can give its
        // current name.
        if (input.editor == SidebarLibraryInput::Editor::rename && input.editedGroupID == group.id) {
            SidebarLibraryRow editor = plainRow(Kind::groupEditor, "groupEditor");
            editor.group = group;
            rows.append(editor);
            continue;
        }
        // value() returns an empty list for a group without notes, which leads to the empty row
        // below.
        const QList<qsizetype> filed = filedByGroup.value(group.id);
        SidebarLibraryRow header;
        header.kind = Kind::group;
        header.key = QStringLiteral("group:") + group.id;
        header.group = group;
        // Set before the expansion check, so a closed group reports its number of notes too.
        header.count = static_cast<int>(filed.size());
        header.isExpanded = input.expandedGroupIDs.contains(group.id);
        rows.append(header);
        if (!header.isExpanded) {
            continue;
        }
        if (filed.isEmpty()) {
            // Several open groups can be empty at once, so the key is derived from the header's
            // key; a shared key would confuse the matching in applyRows.
            SidebarLibraryRow empty = plainRow(Kind::groupEmpty, "");
            empty.key = header.key + QStringLiteral("/empty");
            empty.group = group;
            empty.indentation = 24;
            rows.append(empty);
        }
        for (const qsizetype position : filed) {
            const MeetingNoteItem& note = input.notes.at(position);
            SidebarLibraryRow row;
            row.kind = Kind::groupNote;
            // The group is part of the key, which keeps this row apart from the "note:" row of the
            // same note in the meetings section.
            row.key = header.key + QLatin1Char('/') + note.id();
            row.note = note;
            row.group = group;
            row.indentation = 24;
            row.isSelected = isSelectedNote(input, note);
            rows.append(row);
        }
    }
}

void appendMeetingsSection(const SidebarLibraryInput& input, QList<SidebarLibraryRow>& rows) {
    rows.append(plainRow(Kind::meetingsHeading, "meetingsHeading"));
    for (const PendingMeeting& meeting : input.pendingMeetings) {
        SidebarLibraryRow row;
        row.kind = Kind::pendingMeeting;
        row.key = QStringLiteral("pending:") + meeting.id.toString(QUuid::WithoutBraces);
        row.pendingMeeting = meeting;
        row.isSelected = input.selectedPendingMeetingID == meeting.id;
        rows.append(row);
    }
    // With 25 notes this is 10 when collapsed and 25 when expanded; with 60 notes the expanded
    // list stops at 40.
    const int shown = SidebarRules::displayedNoteCount(input.notes.size(), input.showsAllMeetings);
    // The empty text needs both lists to be empty. If the first pull failed it is left out and the
    // heading stands alone, since an empty list then does not show that there are no meetings.
    if (shown == 0 && input.pendingMeetings.isEmpty()) {
        if (!input.firstPullFailed) {
            rows.append(plainRow(Kind::emptyText, "emptyText"));
        }
        return;
    }
    for (int i = 0; i < shown; ++i) {
        const MeetingNoteItem& note = input.notes.at(i);
        SidebarLibraryRow row;
        row.kind = Kind::note;
        row.key = QStringLiteral("note:") + note.id();
        row.note = note;
        row.isSelected = isSelectedNote(input, note);
        rows.append(row);
    }
    if (SidebarRules::offersShowMore(input.notes.size())) {
        SidebarLibraryRow more = plainRow(Kind::showMore, "showMore");
        // isExpanded chooses between the show-less and show-more wording and between the up and
        // down chevron.
        more.isExpanded = input.showsAllMeetings;
        rows.append(more);
    }
}

} // namespace

SidebarLibraryModel::SidebarLibraryModel(const UserDefaults& defaults, QObject* parent)
    : QAbstractListModel(parent)
    , defaults_(defaults) {
    // Lays out the default input at once, so the meetings heading is there before the first
    // setInput. `defaults` is kept by reference and has to outlive the model.
    applyRows(rowsFor(input_));
}

QList<SidebarLibraryRow> SidebarLibraryModel::rowsFor(const SidebarLibraryInput& input) {
    QList<SidebarLibraryRow> rows;
    if (input.supportsGroups) {
        appendGroupsSection(input, rows);
    }
    appendMeetingsSection(input, rows);
    return rows;
}

void SidebarLibraryModel::setInput(const SidebarLibraryInput& input) {
    input_ = input;
    // The rows are rebuilt in full for any input; applyRows finds the differences, so passing an
    // equal input again emits no signal.
    applyRows(rowsFor(input_));
}

// The pointer refers into rows_, so it must not be kept across a setInput call.
const SidebarLibraryRow* SidebarLibraryModel::rowAt(int row) const {
    return row >= 0 && row < rows_.size() ? &rows_.at(row) : nullptr;
}

int SidebarLibraryModel::rowOfKey(const QString& key) const {
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).key == key) {
            return i;
        }
    }
    return -1;
}

// Turns rows_ into `target` in two passes: remove what is gone, then walk the target from the top.
// After step i, rows 0 to i equal the target. From A B C D to D A E, the first pass removes B and
// C together, D is moved to the front, A is then in place, and E is inserted. Rows are matched by
// key alone, so the keys in `target` have to be unique.
void SidebarLibraryModel::applyRows(const QList<SidebarLibraryRow>& target) {
    QSet<QString> targetKeys;
    for (const SidebarLibraryRow& row : target) {
        targetKeys.insert(row.key);
    }
    // Vanished rows first, from the end so the indices still to visit stay valid.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        if (targetKeys.contains(rows_.at(i).key)) {
            continue;
        }
        // Widens the removal to the whole run of vanished neighbours, so closing a group with many
        // notes is usually one signal pair instead of one per note.
        int first = i;
        while (first > 0 && !targetKeys.contains(rows_.at(first - 1).key)) {
            --first;
        }
        // Qt requires the begin call before the data changes and the end call after it; otherwise
        // views and persistent indexes no longer agree with rows_. The moves and insertions below
        // keep the same order.
        beginRemoveRows({}, first, i);
        rows_.remove(first, i - first + 1);
        endRemoveRows();
        // The row before `first` is known to stay, or does not exist, so the loop can go on from
        // there.
        i = first;
    }
    // Every row left is wanted; a target row whose key is not among them is new.
    QSet<QString> present;
    for (const SidebarLibraryRow& row : rows_) {
        present.insert(row.key);
    }
    // Then walk the target: a row in place is updated, one further down is moved up, and a run of new
    // rows is inserted at once (an opened group of a thousand notes is one insertion, not a thousand).
    for (int i = 0; i < target.size(); ++i) {
        const SidebarLibraryRow& wanted = target.at(i);
        if (i < rows_.size() && rows_.at(i).key == wanted.key) {
            // Same key but different content, such as a new title, count or selection. Equal rows
            // are skipped so that the view does not repaint them.
            if (!(rows_.at(i) == wanted)) {
                rows_[i] = wanted;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        // The search starts after i because the rows before it are already final.
        int found = -1;
        for (int j = i + 1; j < rows_.size(); ++j) {
            if (rows_.at(j).key == wanted.key) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            // The destination is the row to insert before. As found is greater than i, this is
            // plain i, without the extra one that Qt expects for a move downwards.
            beginMoveRows({}, found, found, {}, i);
            rows_.move(found, i);
            endMoveRows();
            // The move carried the old content along, so the new content is set and reported
            // separately.
            rows_[i] = wanted;
            Q_EMIT dataChanged(index(i), index(i));
        } else {
            // The run ends at the first target row that is already shown, because that one has to
            // be moved or updated, not inserted.
            int end = i + 1;
            while (end < target.size() && !present.contains(target.at(end).key)) {
                ++end;
            }
            beginInsertRows({}, i, end - 1);
            // Opens the whole gap in one step, which shifts the later rows once. The blank rows
            // are filled before endInsertRows, so the view is not told of them until they hold
            // their content.
            rows_.insert(i, end - i, SidebarLibraryRow{});
            for (int k = i; k < end; ++k) {
                rows_[k] = target.at(k);
            }
            endInsertRows();
            // The loop's own increment then goes to the first row after the inserted run.
            i = end - 1;
        }
    }
}

int SidebarLibraryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Headings and empty texts are enabled but not selectable, so they cannot become the selection.
// Notes can be dragged and group headers accept drops, which is how a note is filed by dragging.
// An invalid index has row -1 and gets no flags.
Qt::ItemFlags SidebarLibraryModel::flags(const QModelIndex& index) const {
    const SidebarLibraryRow* row = rowAt(index.row());
    if (row == nullptr) {
        return Qt::NoItemFlags;
    }
    switch (row->kind) {
    case Kind::groupsHeading:
    case Kind::meetingsHeading:
    case Kind::emptyText:
    case Kind::groupEmpty:
        return Qt::ItemIsEnabled;
    case Kind::note:
    case Kind::groupNote:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    case Kind::group:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    case Kind::groupEditor:
    case Kind::pendingMeeting:
    case Kind::showMore:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    // The switch has no default, so a compiler can warn when a new kind is not handled.
    return Qt::NoItemFlags;
}

QString SidebarLibraryModel::localized(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
}

QString SidebarLibraryModel::text(const SidebarLibraryRow& row) const {
    switch (row.kind) {
    case Kind::groupsHeading:
        return localized("meeting_notes_groups");
    case Kind::meetingsHeading:
        return localized("meeting_notes_all_meetings");
    case Kind::emptyText:
        return localized("meeting_notes_empty_title");
    case Kind::groupEmpty:
        return localized("meeting_notes_group_empty");
    case Kind::showMore:
        return localized(row.isExpanded ? "meeting_notes_nav_show_less" : "meeting_notes_nav_show_more");
    case Kind::groupEditor:
        return row.group ? row.group->name : QString();
    case Kind::group:
        return row.group ? row.group->name : QString();
    case Kind::note:
    case Kind::groupNote:
        return row.note ? row.note->title : QString();
    case Kind::pendingMeeting:
        return row.pendingMeeting ? row.pendingMeeting->title : QString();
    }
    return {};
}

// Adds what a sighted user reads from other parts of the row: the status of a pending meeting, the
// note count of a group. Other kinds read out their plain text.
QString SidebarLibraryModel::accessibleText(const SidebarLibraryRow& row) const {
    if (row.kind == Kind::pendingMeeting && row.pendingMeeting) {
        const PendingMeetingStatusPresentation status =
            PendingMeetingStatusPresentation::of(*row.pendingMeeting, defaults_);
        return row.pendingMeeting->title + QStringLiteral(", ") + status.title;
    }
    if (row.kind == Kind::group) {
        // `text::` names the namespace although the class has a method text(), because functions
        // are ignored when the name before `::` is looked up.
        return text::fillPlaceholders(localized("sidebar_group_accessibility"),
                                      {text(row), qint64{row.count}});
    }
    return text(row);
}

QVariant SidebarLibraryModel::data(const QModelIndex& index, int role) const {
    const SidebarLibraryRow* row = rowAt(index.row());
    if (row == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return text(*row);
    // The qt tag makes the tooltip rich text, which lets Qt wrap long titles.
    case Qt::ToolTipRole:
        // Names and titles are data: escaped, so markup in them shows as typed.
        return QString(QStringLiteral("<qt>") + text(*row).toHtmlEscaped() + QStringLiteral("</qt>"));
    case Qt::AccessibleTextRole:
        return accessibleText(*row);
    case KindRole:
        return static_cast<int>(row->kind);
    case KeyRole:
        return row->key;
    case SelectedRole:
        return row->isSelected;
    case ExpandedRole:
        return row->isExpanded;
    case CountRole:
        return row->count;
    case IndentationRole:
        return row->indentation;
    case NoteIDRole:
        return row->note ? row->note->id() : QString();
    case GroupIDRole:
        return row->group ? row->group->id : QString();
    case SymbolRole:
        if (row->kind == Kind::group) {
            return row->isExpanded ? QStringLiteral("folder.fill") : QStringLiteral("folder");
        }
        if (row->kind == Kind::showMore) {
            return row->isExpanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
        }
        return {};
    default:
        // An invalid QVariant tells the view to use its own default for the role.
        return {};
    }
}

} // namespace corvel
