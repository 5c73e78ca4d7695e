/*
 * Flattens the home content into one list of typed rows that a Qt view can show. setContent
 * rebuilds the rows inside a model reset, and each row holds just its kind and its indexes into
 * the stored content. The readers, from data to note and meeting, follow those indexes back, so
 * rows and content must be replaced together. Ids are computed from a row on demand, and the
 * id-to-row map is filled at the first look-up after a reset.
 */
#include "ui/window/MeetingNotesHomeListModel.h"

#include "meetingnotes/MeetingNoteDragPayload.h"

#include <QMimeData>

namespace corvel {

MeetingNotesHomeListModel::MeetingNotesHomeListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void MeetingNotesHomeListModel::setContent(Content content, const QString& pendingHeaderTitle) {
    beginResetModel();
    content_ = std::move(content);
    pendingHeaderTitle_ = pendingHeaderTitle;
    rows_.clear();
    // The test is for a present value, not for text, so a message that is set but empty still gets
    // its row.
    if (content_.errorMessage) {
        rows_.append({RowKind::errorMessage});
    }
    if (content_.warningMessage) {
        rows_.append({RowKind::warningMessage});
    }
    // An error, two meetings and one day naming notes 0 and 2 give seven rows: error, pending
    // header, meeting 0, meeting 1, day 0, note 0, note 2. Without meetings the pending header is
    // left out too.
    if (!content_.meetings.isEmpty()) {
        rows_.append({RowKind::pendingHeader});
        for (int index = 0; index < content_.meetings.size(); ++index) {
            rows_.append({RowKind::pendingMeeting, -1, index});
        }
    }
    rows_.reserve(rows_.size() + content_.days.size() + content_.notes.size());
    for (int section = 0; section < content_.days.size(); ++section) {
        rows_.append({RowKind::dayHeader, section});
        for (const qsizetype position : content_.days.at(section).rows) {
            // A day names its notes by their place in the list it was grouped from.
            if (position >= 0 && position < content_.notes.size()) {
                rows_.append({RowKind::note, section, static_cast<int>(position)});
            }
        }
    }
    // The map holds row numbers of the old list, so it is dropped before endResetModel, when views
    // may start asking for rows again.
    rowByID_.clear();
    rowByIDBuilt_ = false;
    endResetModel();
}

// The first call after a reset walks all rows, later ones are a single hash look-up. Should two
// rows share an id, the later row wins, because insert replaces the value.
int MeetingNotesHomeListModel::rowOf(const QString& id) const {
    if (!rowByIDBuilt_) {
        rowByID_.reserve(rows_.size());
        for (int row = 0; row < rows_.size(); ++row) {
            rowByID_.insert(rowID(row), row);
        }
        rowByIDBuilt_ = true;
    }
    return rowByID_.value(id, -1);
}

int MeetingNotesHomeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The row must be in range. Prefixes keep messages, headers, meetings and days apart from one
// another, while a note goes by its bare id.
QString MeetingNotesHomeListModel::rowID(int row) const {
    const Row& entry = rows_.at(row);
    switch (entry.kind) {
    case RowKind::errorMessage:
        return QStringLiteral("message:error");
    case RowKind::warningMessage:
        return QStringLiteral("message:warning");
    case RowKind::pendingHeader:
        return QStringLiteral("header:pending");
    case RowKind::pendingMeeting:
        return QStringLiteral("meeting:") +
               content_.meetings.at(entry.item).id.toString(QUuid::WithoutBraces);
    case RowKind::dayHeader:
        return QStringLiteral("day:") + content_.days.at(entry.section).date.toString(Qt::ISODate);
    case RowKind::note:
        return content_.notes.at(entry.item).id();
    }
    return {};
}

// The pointer leads into content_ and holds until the next setContent. Out-of-range rows and rows
// of other kinds give null, so callers can pass a row unchecked.
const MeetingNoteItem* MeetingNotesHomeListModel::note(int row) const {
    if (row < 0 || row >= rows_.size() || rows_.at(row).kind != RowKind::note) {
        return nullptr;
    }
    return &content_.notes.at(rows_.at(row).item);
}

const PendingMeeting* MeetingNotesHomeListModel::meeting(int row) const {
    if (row < 0 || row >= rows_.size() || rows_.at(row).kind != RowKind::pendingMeeting) {
        return nullptr;
    }
    return &content_.meetings.at(rows_.at(row).item);
}

bool MeetingNotesHomeListModel::isInteractive(int row) const {
    if (row < 0 || row >= rows_.size()) {
        return false;
    }
    const RowKind rowKind = rows_.at(row).kind;
    return rowKind == RowKind::note || rowKind == RowKind::pendingMeeting;
}

QVariant MeetingNotesHomeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const Row& entry = rows_.at(index.row());
    switch (role) {
    case KindRole:
        return static_cast<int>(entry.kind);
    case RowIDRole:
        return rowID(index.row());
    // True for row 0 and for a row right after a message line. With error, warning and pending
    // header as rows 0 to 2, all three are leading; the meeting in row 3 is not.
    case LeadingRole:
        return index.row() == 0 || rows_.at(index.row() - 1).kind == RowKind::errorMessage ||
               rows_.at(index.row() - 1).kind == RowKind::warningMessage;
    case Qt::AccessibleTextRole:
        return describer_ ? describer_(index.row()) : data(index, Qt::DisplayRole);
    case Qt::DisplayRole:
        switch (entry.kind) {
        case RowKind::errorMessage:
            return content_.errorMessage.value_or(QString());
        case RowKind::warningMessage:
            return content_.warningMessage.value_or(QString());
        case RowKind::pendingHeader:
            return pendingHeaderTitle_;
        case RowKind::pendingMeeting:
            return content_.meetings.at(entry.item).title;
        case RowKind::dayHeader:
            return content_.days.at(entry.section).title;
        case RowKind::note:
            return content_.notes.at(entry.item).title;
        }
        break;
    default:
        break;
    }
    return {};
}

Qt::ItemFlags MeetingNotesHomeListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return Qt::NoItemFlags;
    }
    switch (rows_.at(index.row()).kind) {
    case RowKind::note:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    case RowKind::pendingMeeting:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    default:
        return Qt::ItemIsEnabled;
    }
}

QStringList MeetingNotesHomeListModel::mimeTypes() const {
    return {MeetingNoteDragPayload::mimeType()};
}

// The first note among the indexes is the one dragged; other rows are skipped, and null means
// there is nothing to drag.
QMimeData* MeetingNotesHomeListModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& index : indexes) {
        if (const MeetingNoteItem* item = note(index.row()); item != nullptr) {
            // The caller (the drag) takes ownership.
            return MeetingNoteDragPayload{item->id()}.toMimeData().release();
        }
    }
    return nullptr;
}

// setContent appends the pending meetings as one unbroken run, so a single range from first to
// last covers exactly those rows. Without such rows no signal is sent.
void MeetingNotesHomeListModel::refreshPendingRows() {
    int first = -1;
    int last = -1;
    for (int row = 0; row < rows_.size(); ++row) {
        if (rows_.at(row).kind == RowKind::pendingMeeting) {
            first = first < 0 ? row : first;
            last = row;
        }
    }
    if (first >= 0) {
        Q_EMIT dataChanged(index(first), index(last), {Qt::DisplayRole});
    }
}

} // namespace corvel
