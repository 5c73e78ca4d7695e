#pragma once

#include "foundation/KeyedTask.h"
#include "notes/MeetingNotesScope.h"
#include "ui/design/RowActivating.h"
#include "ui/window/MeetingNotesHomeListModel.h"
#include "ui/window/MeetingNotesHomeRowDelegate.h"

#include <QListView>
#include <QMenu>
#include <QPointer>

#include <functional>

namespace corvel {

// The home page's list: one view over the flat home model, rows painted by the row delegate. A click
// or Return opens the row's note or meeting; the ⋯ area (not while a note mutation runs), the context
// menu, the Menu key and Shift+F10 open the note's actions; pressing and moving drags the note to a
// group. Hover follows the row's id. While a pending row is listed and the list is shown, the state
// lines are repainted every 30 seconds of the given clock. Main thread.
class MeetingNotesHomeList : public QListView, public RowActivating {
    Q_OBJECT

public:
    static constexpr double kPendingRefreshSeconds = 30;

    struct Actions {
        std::function<void(const QString& noteID)> openNote;
        std::function<void(const QUuid& meetingID)> openMeeting;
        std::function<void(const MeetingNoteItem& note)> archive;
        std::function<void(const MeetingNoteItem& note)> requestUnarchive;
        std::function<void(const MeetingNoteItem& note)> remove;
    };

    // `defaults` and `clock` outlive the list.
    MeetingNotesHomeList(const UserDefaults& defaults, const AsyncClock& clock, QWidget* parent = nullptr);

    void setActions(Actions actions) { actions_ = std::move(actions); }
    void setContent(MeetingNotesHomeListModel::Content content);
    void setScope(MeetingNotesScope scope);
    void setMutatingNote(bool mutating);
    void setTimePattern(const QString& pattern);
    void retranslate();

    MeetingNotesHomeListModel& listModel() { return model_; }
    MeetingNotesHomeRowDelegate& rowDelegate() { return delegate_; }
    const QString& hoveredID() const { return state_.hoveredID; }
    // The actions menu last opened, while it is open.
    QMenu* openMenu() const { return menu_.data(); }
    // Opens the note's actions for a row, at a point in viewport coordinates; nothing for other rows.
    QMenu* showActions(int row, const QPoint& at);
    // Opens the row as a click would.
    void activateRow(int row) override;
    // Ticks of the pending state lines so far.
    int pendingRefreshes() const { return pendingRefreshes_; }
    bool isRefreshingPending() const { return pendingTicker_.key().has_value(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    // The current row is announced only while the list is shown and holds the focus.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void setHovered(const QString& id, int row);
    void updatePendingTicker();
    QString describe(int row) const;
    static QCoro::Task<void> runPendingTicker(QPointer<MeetingNotesHomeList> self, const AsyncClock* clock,
                                              CancellationToken token);

    const UserDefaults& defaults_;
    const AsyncClock& clock_;
    MeetingNotesHomeListModel model_;
    MeetingNotesHomeRowDelegate::State state_;
    MeetingNotesHomeRowDelegate delegate_;
    MeetingNotesScope scope_ = MeetingNotesScope::Active;
    Actions actions_;
    QPointer<QMenu> menu_;
    // The hovered row, known from the pointer: a hover change needs no look-up of ids.
    int hoveredRow_ = -1;
    bool pressedOnMenu_ = false;
    int pendingRefreshes_ = 0;
    KeyedTask<bool> pendingTicker_;
};

} // namespace corvel
