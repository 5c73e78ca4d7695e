#pragma once

#include "meetingnotes/MeetingNoteDragPayload.h"
#include "ui/design/RowActivating.h"

#include <QListView>
#include <QPoint>
#include <QUuid>

#include <functional>

namespace corvel {

class SidebarLibraryModel;
class UserDefaults;

// The sidebar's scrolling library: one list over SidebarLibraryModel. It tracks the hovered row (whose
// "more" mark alone is drawn and takes clicks), turns clicks and Return into row actions, offers a
// row's menu on the mark, the context-menu gesture and the Menu key, drags note rows out as note
// payloads, takes note drops on group rows and reorders a group whose header is dragged more than
// 6 px up or down; the click that ends such a drag toggles nothing. Main thread.
class SidebarLibraryList : public QListView, public RowActivating {
    Q_OBJECT

public:
    // Answers whether a drop of these payloads on this group was taken.
    using DropHandler =
        std::function<bool(const QString& groupID, const QList<MeetingNoteDragPayload>& payloads)>;

    SidebarLibraryList(SidebarLibraryModel& model, const UserDefaults& defaults, QWidget* parent = nullptr);

    const SidebarLibraryModel* libraryModel() const { return model_; }
    const UserDefaults& defaults() const { return defaults_; }
    int hoveredRow() const { return hoveredRow_; }
    int dropTargetRow() const { return dropTargetRow_; }
    void setDropHandler(DropHandler handler) { dropHandler_ = std::move(handler); }

    // Runs the action of a row as a click would.
    void activateRow(int row) override;

Q_SIGNALS:
    void noteActivated(const QString& noteID);
    void pendingMeetingActivated(const QUuid& meetingID);
    void groupToggled(const QString& groupID);
    void showMoreToggled();
    void menuRequested(int row, const QPoint& globalPosition);
    void groupReorderRequested(const QString& groupID, double translation);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool hasMoreMark(int row) const;
    void setHoveredRow(int row);
    void setDropTargetRow(int row);
    int groupRowAt(const QPoint& position) const;
    void startNoteDrag(int row);

    SidebarLibraryModel* model_;
    const UserDefaults& defaults_;
    DropHandler dropHandler_;
    int hoveredRow_ = -1;
    int dropTargetRow_ = -1;
    int pressedRow_ = -1;
    QPoint pressPosition_;
    bool isReordering_ = false;
    bool pressOnMark_ = false;
};

} // namespace corvel
