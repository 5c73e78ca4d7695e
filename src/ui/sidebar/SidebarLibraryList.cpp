/*
 * Turns pointer, keyboard and drag input on the library's rows into signals, and keeps the numbers
 * that say how far each row is drawn from its place, how opaque it is and how strongly it is
 * hovered. Row actions leave as signals; a note drop goes through the drop handler instead,
 * because the drag needs its answer. Hover, lift and motion state is stored by row key, so it
 * stays with a row when a model change shifts the row numbers. Two animations advance that state
 * and repaint the viewport. A moving change is bracketed: `beginAnimatedChange` records the old
 * picture, the model changes, and `finishAnimatedChange` compares it with the new one.
 */
#include "ui/sidebar/SidebarLibraryList.h"

#include "platform/DesktopReduceMotion.h"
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
#include <QPainter>
#include <QScrollBar>
#include <QSet>

#include <iterator>
#include <optional>
#include <utility>

namespace corvel {

namespace {

using Kind = SidebarLibraryRow::Kind;

constexpr int kHoverMs = 100;
// A header let go where it started eases back over this; a reorder glides over the change's own time.
constexpr int kSettleMs = 140;
constexpr int kReorderMs = 160;

QEasingCurve reorderCurve() {
    return QEasingCurve(QEasingCurve::InOutCubic);
}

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
    // Without tracking, move events come only while a button is held, and the hovered row would
    // not follow a free pointer.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Headings, group headers, notes and empty texts differ in height (24, 31, 28 and 26 px), so
    // Qt must not take one row's size for all of them.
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

    hoverAnimation_.setDuration(kHoverMs);
    hoverAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    hoverAnimation_.setStartValue(0.0);
    hoverAnimation_.setEndValue(1.0);
    // Moves each amount linearly from its starting value towards 1 for the hovered key and 0 for
    // the others; the curve is already in the step. At step 0.5 a row left at 0.4 stands at 0.2,
    // and a row entered at 0 stands at 0.5.
    connect(&hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal step = value.toReal();
        for (auto it = hoverFrom_.cbegin(); it != hoverFrom_.cend(); ++it) {
            const qreal target = it.key() == hoveredKey_ ? 1.0 : 0.0;
            hoverAmounts_.insert(it.key(), it.value() + (target - it.value()) * step);
        }
        viewport()->update();
    });
    // Runs only when the easing reaches its end, not when a new hover stops it midway. Rows that
    // have faded to 0 are dropped, since a missing key already reads as 0, and the map stays as
    // small as the rows still lit.
    connect(&hoverAnimation_, &QAbstractAnimation::finished, this, [this] {
        for (auto it = hoverAmounts_.begin(); it != hoverAmounts_.end();) {
            it = it.value() <= 0 ? hoverAmounts_.erase(it) : std::next(it);
        }
        hoverFrom_.clear();
    });

    // The progress runs from 0 to 1 and scales all offsets and fades of one change together.
    // Duration and curve are set for each change in `finishAnimatedChange`.
    layoutAnimation_.setStartValue(0.0);
    layoutAnimation_.setEndValue(1.0);
    connect(&layoutAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        layoutProgress_ = value.toReal();
        viewport()->update();
    });
    connect(&layoutAnimation_, &QAbstractAnimation::finished, this, &SidebarLibraryList::stopLayoutMotion);
    // A change nobody asked to animate puts every row where it belongs at once.
    const auto unplanned = [this] {
        // Inside the bracket the change is only noted; `mouseReleaseEvent` reads the flag to learn
        // whether a reorder request really changed the rows.
        if (inAnimatedChange_) {
            changedDuringAnimation_ = true;
        } else if (isAnimatingLayout()) {
            stopLayoutMotion();
        }
    };
    connect(&model, &QAbstractItemModel::rowsInserted, this, unplanned);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, unplanned);
    connect(&model, &QAbstractItemModel::rowsMoved, this, unplanned);
    connect(&model, &QAbstractItemModel::modelReset, this, unplanned);
    connect(&model, &QAbstractItemModel::layoutChanged, this, unplanned);
}

// A missing motion source counts as full motion.
bool SidebarLibraryList::reducesMotion() const {
    return motion_ != nullptr && motion_->reduceMotion();
}

// Gives an empty key when the model has no such row. The callers treat the empty key as "no row".
QString SidebarLibraryList::keyOf(int row) const {
    const SidebarLibraryRow* entry = model_->rowAt(row);
    return entry != nullptr ? entry->key : QString();
}

// Looks the row up anew on each call, because a model change during the drag can give the lifted
// header another number.
int SidebarLibraryList::liftedRow() const {
    return liftedKey_.isEmpty() ? -1 : model_->rowOfKey(liftedKey_);
}

qreal SidebarLibraryList::hoverAmount(int row) const {
    return hoverAmounts_.value(keyOf(row), 0.0);
}

// Adds what is left of the row's travel to the pointer offset of a lifted header. A row that came
// from 28 px below its place is drawn 28 px low at progress 0, 7 px low at 0.75 and in place at 1.
// The check for an empty lifted key keeps a missing row, whose key is empty too, from matching
// "nothing lifted".
qreal SidebarLibraryList::rowOffset(int row) const {
    const QString key = keyOf(row);
    qreal offset = travelFrom_.value(key, 0.0) * (1.0 - layoutProgress_);
    if (!liftedKey_.isEmpty() && key == liftedKey_) {
        offset += liftOffset_;
    }
    return offset;
}

// Only rows new to the list fade in. With no motion running the progress is 1, so they are then
// opaque like the rest.
qreal SidebarLibraryList::rowOpacity(int row) const {
    return arriving_.contains(keyOf(row)) ? layoutProgress_ : 1.0;
}

// Makes `key` the hovered row and starts the easing; an empty key lets all rows fade out. With
// reduced motion, or while hidden, the end state is set at once and the half-faded rows are
// forgotten.
void SidebarLibraryList::easeHoverTo(const QString& key) {
    hoveredKey_ = key;
    if (reducesMotion() || !isVisible()) {
        hoverAnimation_.stop();
        hoverFrom_.clear();
        hoverAmounts_.clear();
        if (!key.isEmpty()) {
            hoverAmounts_.insert(key, 1.0);
        }
        viewport()->update();
        return;
    }
    // Every row eases on from where it stands now, so a quick pass over the list does not jump.
    hoverAnimation_.stop();
    hoverFrom_ = hoverAmounts_;
    // The animation walks only the keys in `hoverFrom_`, so a newly entered row must be put there
    // at 0 or it would never light up.
    if (!key.isEmpty() && !hoverFrom_.contains(key)) {
        hoverFrom_.insert(key, 0.0);
    }
    hoverAnimation_.start();
}

// Records the drawn top, texts and a copy of every row, since the model may drop any of them
// before `finishAnimatedChange` looks. The pending layout is run first so that `visualRect`
// answers for the current rows. A running motion is left alone here, because its offsets are part
// of what is recorded.
void SidebarLibraryList::beginAnimatedChange() {
    executeDelayedItemsLayout();
    // Where every row is drawn now, mid-motion included: the next motion starts from there.
    drawnTops_.clear();
    leaving_.clear();
    for (int row = 0; row < model_->rowCount(); ++row) {
        const SidebarLibraryRow* entry = model_->rowAt(row);
        const QModelIndex index = model_->index(row);
        const QRect rect = visualRect(index).translated(0, qRound(rowOffset(row)));
        drawnTops_.insert(entry->key, rect.top());
        leaving_.append({*entry, index.data(Qt::DisplayRole).toString(),
                         index.data(SidebarLibraryModel::SymbolRole).toString(), rect});
    }
    inAnimatedChange_ = true;
    changedDuringAnimation_ = false;
}

// Compares the recorded tops with the new layout and sorts the rows by key into travelling,
// arriving and departing. Rows still fading out from an earlier change are dropped. The records
// are taken out of the members before the early return, so no old picture is left for a later
// change.
void SidebarLibraryList::finishAnimatedChange(int durationMs, const QEasingCurve& curve) {
    inAnimatedChange_ = false;
    layoutAnimation_.stop();
    travelFrom_.clear();
    arriving_.clear();
    departing_.clear();
    // The view lays out its items lazily after a change; without this the new tops would still be
    // the old ones.
    executeDelayedItemsLayout();
    const QHash<QString, qreal> before = std::exchange(drawnTops_, {});
    const QList<DepartingRow> leaving = std::exchange(leaving_, {});
    if (durationMs <= 0 || !isVisible()) {
        stopLayoutMotion();
        return;
    }
    QSet<QString> present;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QString key = keyOf(row);
        present.insert(key);
        const auto found = before.constFind(key);
        if (found == before.cend()) {
            arriving_.insert(key, true);
            continue;
        }
        // The offset points from the new place back to the old one: a row drawn at 100 that now
        // belongs at 72 starts with 28. Both tops are viewport coordinates, so a change of scroll
        // position in between is counted too.
        const qreal from = found.value() - visualRect(model_->index(row)).top();
        if (from != 0) {
            travelFrom_.insert(key, from);
        }
    }
    for (const DepartingRow& gone : leaving) {
        if (!present.contains(gone.row.key)) {
            departing_.append(gone);
        }
    }
    // When no row moved, came or went, there is nothing to run, and the state goes back to rest.
    if (travelFrom_.isEmpty() && arriving_.isEmpty() && departing_.isEmpty()) {
        stopLayoutMotion();
        return;
    }
    layoutProgress_ = 0;
    layoutAnimation_.setDuration(durationMs);
    layoutAnimation_.setEasingCurve(curve);
    layoutAnimation_.start();
    viewport()->update();
}

// Puts every row in its place, opaque, and forgets the departing ones. It serves both as the
// normal end of a motion and as the way to cut one short.
void SidebarLibraryList::stopLayoutMotion() {
    layoutAnimation_.stop();
    layoutProgress_ = 1;
    travelFrom_.clear();
    arriving_.clear();
    departing_.clear();
    viewport()->update();
}

bool SidebarLibraryList::hasMoreMark(int row) const {
    const SidebarLibraryRow* entry = model_->rowAt(row);
    return entry != nullptr && row == hoveredRow_ &&
           (entry->kind == Kind::note || entry->kind == Kind::groupNote || entry->kind == Kind::group);
}

// Repaints the old and the new row, because the "more" mark moves between them, then eases the
// backgrounds. Row -1 means the pointer is on no row.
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
    easeHoverTo(keyOf(row));
}

void SidebarLibraryList::setDropTargetRow(int row) {
    if (row == dropTargetRow_) {
        return;
    }
    dropTargetRow_ = row;
    viewport()->update();
}

// Gives -1 for empty space and for rows that are not group headers, so notes inside a group are no
// drop targets themselves.
int SidebarLibraryList::groupRowAt(const QPoint& position) const {
    const int row = indexAt(position).row();
    const SidebarLibraryRow* entry = model_->rowAt(row);
    return entry != nullptr && entry->kind == Kind::group ? row : -1;
}

// Shared by clicks and Return. The kinds without a case do nothing, and a row that lacks the note,
// meeting or group its kind calls for sends no signal.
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

// A left press on a row only remembers where it began; the move and release handlers decide
// whether it becomes a click, a reorder or a note drag. It is not passed to QListView, so Qt's own
// press handling does not take part. The flags are reset first, so nothing carries over from an
// earlier press.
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
    // The mark is tested against the row rect without its indentation, as the mark of an indented
    // row is placed from the narrowed rect.
    const QRect markRect =
        SidebarLibraryDelegate::moreMarkRect(rowRect.adjusted(entry->indentation, 0, 0, 0));
    if (hasMoreMark(pressedRow_) && markRect.contains(position)) {
        // The menu opens on the press, and this flag keeps the rest of the gesture from dragging
        // or activating the row.
        pressOnMark_ = true;
        Q_EMIT menuRequested(pressedRow_, viewport()->mapToGlobal(markRect.bottomLeft()));
    }
    event->accept();
}

// Hover follows the pointer only while no row is held by the left button; during a press the
// hovered row stays as it was. Sideways movement never lifts a group header, while a note drag may
// start in any direction.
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
            liftedKey_ = entry->key;
            if (entry->group) {
                Q_EMIT groupReorderStarted(entry->group->id);
            }
        }
        if (isReordering_) {
            // The header follows the pointer up and down; where it lands is decided on release.
            liftOffset_ = moved.y();
            viewport()->update();
        }
        return;
    }
    if ((entry->kind == Kind::note || entry->kind == Kind::groupNote) &&
        moved.manhattanLength() >= QApplication::startDragDistance()) {
        const int row = pressedRow_;
        // Cleared before the drag, because `exec` runs its own event loop: neither later moves nor
        // a release may act on this press again.
        pressedRow_ = -1;
        startNoteDrag(row);
    }
}

// Copies the press state and resets it before anything is emitted, so a slot that leads back into
// the list finds no press under way.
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
        // The release that ends a reorder drag is not a click on the group. The header glides from
        // where it was let go to its place, the old one or the new.
        const SidebarLibraryRow* entry = model_->rowAt(pressed);
        const std::optional<QString> groupID =
            entry != nullptr && entry->group ? std::optional(entry->group->id) : std::nullopt;
        // Recorded while the header is still lifted, so its dragged position counts as the place
        // it starts from. Clearing the lift first would make it jump home before gliding.
        beginAnimatedChange();
        liftedKey_.clear();
        liftOffset_ = 0;
        if (groupID) {
            Q_EMIT groupReorderRequested(*groupID, position.y() - pressPosition_.y());
        }
        // Only a row change made before the signal returns counts as a reorder. Otherwise a header
        // let go 40 px below its place is the one row with an offset, 40, and eases back to 0.
        const bool reordered = changedDuringAnimation_;
        finishAnimatedChange(reordered ? kReorderMs : kSettleMs,
                             reordered ? reorderCurve() : QEasingCurve(QEasingCurve::OutCubic));
        return;
    }
    // A click counts only when it ends on the row where it began; pressing row 3 and letting go on
    // row 5 does nothing.
    if (indexAt(position).row() == pressed) {
        activateRow(pressed);
    }
}

void SidebarLibraryList::leaveEvent(QEvent* event) {
    setHoveredRow(-1);
    QListView::leaveEvent(event);
}

// Return and the Menu key act on the current row, not the hovered one, and are accepted even when
// there is none. The other keys, the arrows among them, go to QListView.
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
    // A gesture made with the mouse means the row under the pointer; one from the keyboard means
    // the current row, wherever the pointer rests.
    const int row =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()).row() : currentIndex().row();
    if (row >= 0) {
        Q_EMIT menuRequested(row, event->globalPos());
    }
    event->accept();
}

void SidebarLibraryList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    ActivatableListAccessible::announceCurrentRow(this);
}

void SidebarLibraryList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Gives the arrow keys and Return a row to start from. Rows the model marks as not selectable
    // are passed over, and a current row from an earlier visit is kept.
    if (!currentIndex().isValid()) {
        for (int row = 0; row < model_->rowCount(); ++row) {
            if ((model_->flags(model_->index(row)) & Qt::ItemIsSelectable) != 0) {
                setCurrentIndex(model_->index(row));
                break;
            }
        }
    }
}

// QListView paints the model's rows first; departing rows and the lifted header go on top in a
// second pass, which is skipped when there are neither. The cast relies on the delegate set in the
// constructor.
void SidebarLibraryList::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const int lifted = liftedRow();
    if (departing_.isEmpty() && lifted < 0) {
        return;
    }
    auto* delegate = static_cast<SidebarLibraryDelegate*>(itemDelegate());
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // These rows are no longer in the model, so they are drawn from their copies at the recorded
    // place. Their opacity runs opposite to that of arriving rows: at progress 0.25 they stand at
    // 0.75.
    for (const DepartingRow& gone : departing_) {
        painter.save();
        painter.setOpacity(1.0 - layoutProgress_);
        option.rect = gone.rect;
        delegate->paintRow(painter, option, gone.row, -1, gone.text, gone.symbol);
        painter.restore();
    }
    if (lifted >= 0) {
        // Drawn last, so it passes over its neighbours.
        const QModelIndex index = model_->index(lifted);
        option.rect = visualRect(index);
        // Set only around this call, so that through `isPaintingLifted` the delegate can tell this
        // pass from the ordinary one over the same row.
        paintingLifted_ = true;
        delegate->paint(&painter, option, index);
        paintingLifted_ = false;
    }
}

void SidebarLibraryList::startNoteDrag(int row) {
    const SidebarLibraryRow* entry = model_->rowAt(row);
    if (entry == nullptr || !entry->note) {
        return;
    }
    // Copied before the drag, as the row pointer belongs to the model and the rows may change
    // while `exec` runs.
    const QString title = entry->note->title;
    auto* drag = new QDrag(this); // owned by this list until exec returns; Qt deletes it
    // QDrag takes ownership of the mime data, hence the release.
    drag->setMimeData(MeetingNoteDragPayload{entry->note->id()}.toMimeData().release());
    drag->setPixmap(MeetingNoteDragPreview::pixmap(title, palette(), devicePixelRatioF()));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

// Accepts a note payload anywhere over the list, since refusing it here would also stop the move
// events that find the group row under the pointer.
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

// The highlight goes first, so it is cleared whether or not the drop is taken. The drop is
// accepted only if the handler says so, which tells the drag's source whether it succeeded.
void SidebarLibraryList::dropEvent(QDropEvent* event) {
    setDropTargetRow(-1);
    const SidebarLibraryRow* entry = model_->rowAt(groupRowAt(event->position().toPoint()));
    if (entry == nullptr || !entry->group || !dropHandler_) {
        event->ignore();
        return;
    }
    // A copy, so the id stays valid if the handler changes the rows.
    const QString groupID = entry->group->id;
    if (dropHandler_(groupID, SidebarRules::droppedPayloads(*event->mimeData()))) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

} // namespace corvel
