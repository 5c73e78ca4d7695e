#pragma once

#include "detection/pending/PendingMeeting.h"
#include "notes/MeetingNoteDay.h"
#include "notes/MeetingNoteItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace corvel {

// The home list flattened into rows: the error and warning lines, the pending header and one row per
// pending meeting, then per day a header and one row per note. Every row has a stable id (the note's
// id, the meeting's uuid, the day), so hover and the current row survive a reload. Only note rows
// drag, as the note's drag payload. Main thread.
class MeetingNotesHomeListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { errorMessage, warningMessage, pendingHeader, pendingMeeting, dayHeader, note };
    enum Role {
        KindRole = Qt::UserRole + 1,
        RowIDRole,
        // A header that starts the list has no gap above it.
        LeadingRole,
    };

    struct Content {
        std::optional<QString> errorMessage;
        std::optional<QString> warningMessage;
        QList<PendingMeeting> meetings;
        // The notes, and the days that name them by their place in this list.
        QList<MeetingNoteItem> notes;
        QList<MeetingNoteDay> days;
    };

    // The spoken text of a row (title, metadata, time), given by the list that knows the language.
    using Describer = std::function<QString(int row)>;

    explicit MeetingNotesHomeListModel(QObject* parent = nullptr);

    void setDescriber(Describer describer) { describer_ = std::move(describer); }

    // Replaces every row; the pending header's text is the caller's.
    void setContent(Content content, const QString& pendingHeaderTitle);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    RowKind kind(int row) const { return rows_.at(row).kind; }
    QString rowID(int row) const;
    // -1 when no row has the id.
    int rowOf(const QString& id) const;
    const MeetingNoteItem* note(int row) const;
    const PendingMeeting* meeting(int row) const;
    bool hasPendingMeetings() const { return !content_.meetings.isEmpty(); }
    // Only the pending rows' state lines change with time.
    void refreshPendingRows();
    // A note row or a pending-meeting row: what a click, Return or the keyboard can reach.
    bool isInteractive(int row) const;

private:
    struct Row {
        RowKind kind;
        int section = -1; // day headers and notes: the day
        int item = -1;    // notes: the place in Content::notes; pending meetings: in Content::meetings
    };

    Content content_;
    QString pendingHeaderTitle_;
    QList<Row> rows_;
    // Built at the first look-up after a change: filling the list with thousands of rows needs none.
    mutable QHash<QString, int> rowByID_;
    mutable bool rowByIDBuilt_ = false;
    Describer describer_;
};

} // namespace corvel
