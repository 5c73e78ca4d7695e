#pragma once

#include "meetingnotes/MeetingNoteDragPayload.h"
#include "ui/design/RowActivating.h"
#include "ui/sidebar/SidebarLibraryRow.h"

#include <QEasingCurve>
#include <QHash>
#include <QListView>
#include <QPoint>
#include <QRect>
#include <QUuid>
#include <QVariantAnimation>

#include <functional>

namespace corvel {

class DesktopReduceMotion;
class SidebarLibraryModel;
class UserDefaults;

// The sidebar's scrolling library: one list over SidebarLibraryModel. It tracks the hovered row (whose
// "more" mark alone is drawn and takes clicks; its background eases in and out over 0.1 s), turns
// clicks and Return into row actions, offers a row's menu on the mark, the context-menu gesture and
// the Menu key, drags note rows out as note payloads, takes note drops on group rows and reorders a
// group whose header is dragged more than 6 px up or down: the header follows the pointer, drawn
// above its neighbours, and glides into its place when let go; the click that ends such a drag
// toggles nothing. A change the owner asks to animate moves the rows from where they were drawn to
// their new places, fading new rows in and gone rows out where they were. Only the drawing moves:
// the rows, their geometry and their actions are the new ones at once. Main thread.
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

    // Whether the desktop asks for less motion; not owned, may be null (full motion). Reduced motion
    // changes hover at once; the owner decides which changes still animate.
    void setMotion(const DesktopReduceMotion* motion) { motion_ = motion; }
    bool reducesMotion() const;

    // Animates whatever the model changes between the two calls: call `beginAnimatedChange` before
    // changing it and `finishAnimatedChange` after. Nothing moves while the list is hidden or for a
    // duration of 0.
    void beginAnimatedChange();
    void finishAnimatedChange(int durationMs, const QEasingCurve& curve);

    // How a row is drawn now: its vertical offset from its place, its opacity and its hover amount.
    qreal rowOffset(int row) const;
    qreal rowOpacity(int row) const;
    qreal hoverAmount(int row) const;
    bool isAnimatingLayout() const { return layoutAnimation_.state() == QAbstractAnimation::Running; }
    bool isHoverEasing() const { return hoverAnimation_.state() == QAbstractAnimation::Running; }
    // Rows that left the list and are still fading out where they were.
    int departingRowCount() const { return static_cast<int>(departing_.size()); }
    // The group header being dragged to a new place, or -1; it is drawn last, `liftOffset` from its place.
    int liftedRow() const;
    qreal liftOffset() const { return liftOffset_; }
    bool isPaintingLifted() const { return paintingLifted_; }

Q_SIGNALS:
    void noteActivated(const QString& noteID);
    void pendingMeetingActivated(const QUuid& meetingID);
    void groupToggled(const QString& groupID);
    void showMoreToggled();
    void menuRequested(int row, const QPoint& globalPosition);
    // A group header was lifted: the press on it moved far enough to become a drag.
    void groupReorderStarted(const QString& groupID);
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
    // The current row is announced only while the list is shown and holds the focus.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A row that left the list, drawn fading out where it was.
    struct DepartingRow {
        SidebarLibraryRow row;
        QString text;
        QString symbol;
        QRect rect;
    };

    QString keyOf(int row) const;
    void easeHoverTo(const QString& key);
    void stopLayoutMotion();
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
    const DesktopReduceMotion* motion_ = nullptr;

    // Hover: each row's amount, eased from where it stood towards the hovered row.
    QString hoveredKey_;
    QHash<QString, qreal> hoverAmounts_;
    QHash<QString, qreal> hoverFrom_;
    QVariantAnimation hoverAnimation_;

    // The dragged group header.
    QString liftedKey_;
    qreal liftOffset_ = 0;
    bool paintingLifted_ = false;

    // Layout motion: where each row was drawn before the change (by key), the offsets the rows start
    // from, the rows fading in and the rows fading out.
    bool inAnimatedChange_ = false;
    bool changedDuringAnimation_ = false;
    QHash<QString, qreal> drawnTops_;
    QList<DepartingRow> leaving_;
    QHash<QString, qreal> travelFrom_;
    QHash<QString, bool> arriving_;
    QList<DepartingRow> departing_;
    qreal layoutProgress_ = 1;
    QVariantAnimation layoutAnimation_;
};

} // namespace corvel
