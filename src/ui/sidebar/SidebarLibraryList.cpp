#include "ui/sidebar/SidebarLibraryList.h"

#include "ui/design/ActivatableListAccessible.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/shared/MeetingNoteDragPreview.h"
#include "ui/sidebar/SidebarLibraryDelegate.h"
#include "ui/sidebar/SidebarLibraryModel.h"
#include "ui/sidebar/SidebarRules.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace corvel {

namespace {

using Kind = SidebarLibraryRow::Kind;

} // namespace

SidebarLibraryList::SidebarLibraryList(SidebarLibraryModel& model, const UserDefaults& defaults,
                                       QWidget* parent)
    : QListView(parent)
    , model_(&model)
    , defaults_(defaults) {
    // Before the model is set: its announcement would make Qt's own list interface first.
    ActivatableListAccessible::install(this);
    setModel(&model);
    setItemDelegate(new SidebarLibraryDelegate(*this)); // owned by this list
    setObjectName(QStringLiteral("sidebarLibrary"));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    setSpacing(0);
    // The list runs its own note drags and group drops; the mode would turn drops off again.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    KeyboardFocusRing::attach(this, 8);
    // Tab enters and leaves the list; the arrow keys walk its rows.
    setTabKeyNavigation(false);
    // The sidebar paints the background; the rows paint only their own shapes.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    viewport()->setAutoFillBackground(false);
}

bool SidebarLibraryList::hasMoreMark(int row) const {
    const SidebarLibraryRow* entry = model_->rowAt(row);
    return entry != nullptr && row == hoveredRow_ &&
           (entry->kind == Kind::note || entry->kind == Kind::groupNote || entry->kind == Kind::group);
}

void SidebarLibraryList::setHoveredRow(int row) {
    if (row == hoveredRow_) {
        return;
    }
    const int previous = hoveredRow_;
    hoveredRow_ = row;
    for (const int changed : {previous, row}) {
        if (changed >= 0) {
            viewport()->update(visualRect(model_->index(changed)));
        }
    }
}

void SidebarLibraryList::setDropTargetRow(int row) {
    if (row == dropTargetRow_) {
        return;
    }
    dropTargetRow_ = row;
    viewport()->update();
}

int SidebarLibraryList::groupRowAt(const QPoint& position) const {
    const int row = indexAt(position).row();
    const SidebarLibraryRow* entry = model_->rowAt(row);
    return entry != nullptr && entry->kind == Kind::group ? row : -1;
}

void SidebarLibraryList::activateRow(int row) {
    const SidebarLibraryRow* entry = model_->rowAt(row);
    if (entry == nullptr) {
        return;
    }
    switch (entry->kind) {
    case Kind::note:
    case Kind::groupNote:
        if (entry->note) {
            Q_EMIT noteActivated(entry->note->id());
        }
        break;
    case Kind::pendingMeeting:
        if (entry->pendingMeeting) {
            Q_EMIT pendingMeetingActivated(entry->pendingMeeting->id);
        }
        break;
    case Kind::group:
        if (entry->group) {
            Q_EMIT groupToggled(entry->group->id);
        }
        break;
    case Kind::showMore:
        Q_EMIT showMoreToggled();
        break;
    default:
        break;
    }
}

void SidebarLibraryList::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    pressedRow_ = indexAt(position).row();
    pressPosition_ = position;
    isReordering_ = false;
    pressOnMark_ = false;
    if (event->button() != Qt::LeftButton || pressedRow_ < 0) {
        QListView::mousePressEvent(event);
        return;
    }
    setCurrentIndex(model_->index(pressedRow_));
    const QRect rowRect = visualRect(model_->index(pressedRow_));
    const SidebarLibraryRow* entry = model_->rowAt(pressedRow_);
    const QRect markRect =
        SidebarLibraryDelegate::moreMarkRect(rowRect.adjusted(entry->indentation, 0, 0, 0));
    if (hasMoreMark(pressedRow_) && markRect.contains(position)) {
        pressOnMark_ = true;
        Q_EMIT menuRequested(pressedRow_, viewport()->mapToGlobal(markRect.bottomLeft()));
    }
    event->accept();
}

void SidebarLibraryList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) == 0 || pressedRow_ < 0 || pressOnMark_) {
        setHoveredRow(indexAt(position).row());
        return;
    }
    const SidebarLibraryRow* entry = model_->rowAt(pressedRow_);
    if (entry == nullptr) {
        return;
    }
    const QPoint moved = position - pressPosition_;
    if (entry->kind == Kind::group) {
        if (!isReordering_ && std::abs(moved.y()) >= SidebarRules::kGroupReorderThreshold) {
            isReordering_ = true;
        }
        return;
    }
    if ((entry->kind == Kind::note || entry->kind == Kind::groupNote) &&
        moved.manhattanLength() >= QApplication::startDragDistance()) {
        const int row = pressedRow_;
        pressedRow_ = -1;
        startNoteDrag(row);
    }
}

void SidebarLibraryList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const int pressed = pressedRow_;
    const bool reordering = isReordering_;
    const bool onMark = pressOnMark_;
    pressedRow_ = -1;
    isReordering_ = false;
    pressOnMark_ = false;
    if (event->button() != Qt::LeftButton || pressed < 0 || onMark) {
        return;
    }
    if (reordering) {
        // The release that ends a reorder drag is not a click on the group.
        const SidebarLibraryRow* entry = model_->rowAt(pressed);
        if (entry != nullptr && entry->group) {
            Q_EMIT groupReorderRequested(entry->group->id, position.y() - pressPosition_.y());
        }
        return;
    }
    if (indexAt(position).row() == pressed) {
        activateRow(pressed);
    }
}

void SidebarLibraryList::leaveEvent(QEvent* event) {
    setHoveredRow(-1);
    QListView::leaveEvent(event);
}

void SidebarLibraryList::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().row();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activateRow(row);
        event->accept();
        return;
    case Qt::Key_Menu:
        if (row >= 0) {
            const QRect rect = visualRect(currentIndex());
            Q_EMIT menuRequested(row, viewport()->mapToGlobal(rect.bottomLeft()));
        }
        event->accept();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void SidebarLibraryList::contextMenuEvent(QContextMenuEvent* event) {
    const int row =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()).row() : currentIndex().row();
    if (row >= 0) {
        Q_EMIT menuRequested(row, event->globalPos());
    }
    event->accept();
}

void SidebarLibraryList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (!currentIndex().isValid()) {
        for (int row = 0; row < model_->rowCount(); ++row) {
            if ((model_->flags(model_->index(row)) & Qt::ItemIsSelectable) != 0) {
                setCurrentIndex(model_->index(row));
                break;
            }
        }
    }
}

void SidebarLibraryList::startNoteDrag(int row) {
    const SidebarLibraryRow* entry = model_->rowAt(row);
    if (entry == nullptr || !entry->note) {
        return;
    }
    const QString title = entry->note->title;
    auto* drag = new QDrag(this); // owned by this list until exec returns; Qt deletes it
    drag->setMimeData(MeetingNoteDragPayload{entry->note->id()}.toMimeData().release());
    drag->setPixmap(MeetingNoteDragPreview::pixmap(title, palette(), devicePixelRatioF()));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

void SidebarLibraryList::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(MeetingNoteDragPayload::mimeType())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void SidebarLibraryList::dragMoveEvent(QDragMoveEvent* event) {
    const int row = groupRowAt(event->position().toPoint());
    setDropTargetRow(row);
    if (row >= 0 && event->mimeData()->hasFormat(MeetingNoteDragPayload::mimeType())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void SidebarLibraryList::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTargetRow(-1);
    event->accept();
}

void SidebarLibraryList::dropEvent(QDropEvent* event) {
    setDropTargetRow(-1);
    const SidebarLibraryRow* entry = model_->rowAt(groupRowAt(event->position().toPoint()));
    if (entry == nullptr || !entry->group || !dropHandler_) {
        event->ignore();
        return;
    }
    const QString groupID = entry->group->id;
    if (dropHandler_(groupID, SidebarRules::droppedPayloads(*event->mimeData()))) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

} // namespace corvel
