/*
 * Shows notes and pending meetings in one list view and turns mouse and keyboard input into calls
 * on the callbacks in actions_. The model supplies the rows and their ids, the delegate paints
 * them, and state_ holds what painting needs besides: hover, time pattern and the mutation flag.
 * Rows move when content changes, so the current and hovered rows are carried over by id. A
 * cancellable coroutine refreshes the pending rows while there are some and the list is visible.
 */
#include "ui/window/MeetingNotesHomeList.h"

#include "foundation/AsyncClock.h"
#include "foundation/CancellationToken.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "ui/design/ActivatableListAccessible.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/SymbolImage.h"
#include "ui/shared/MeetingNoteDragPreview.h"
#include "ui/shared/PendingMeetingStatusPresentation.h"
#include "ui/window/MeetingNotesHomeRowText.h"

#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace corvel {

// The delegate is built from the model and state_, so both must stay declared before it in the
// class.
MeetingNotesHomeList::MeetingNotesHomeList(const UserDefaults& defaults, const AsyncClock& clock,
                                           QWidget* parent)
    : QListView(parent)
    , defaults_(defaults)
    , clock_(clock)
    , model_(this)
    , delegate_(model_, state_, defaults, clock, this) {
    // Before the model is set: its announcement would make Qt's own list interface first.
    ActivatableListAccessible::install(this);
    setObjectName(QStringLiteral("MeetingNotesHomeList"));
    state_.timePattern = MediumDateTimeFormatter().timePattern();
    // A row's spoken description needs texts from the delegate, so the model asks for it through
    // this list.
    model_.setDescriber([this](int row) { return describe(row); });
    setModel(&model_);
    setItemDelegate(&delegate_);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Qt must ask for the size of each row, as headers, messages, notes and meetings share the
    // list.
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setAutoFillBackground(false);
    KeyboardFocusRing::attach(this, 8);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    retranslate();
}

void MeetingNotesHomeList::retranslate() {
    setAccessibleName(
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_home_list"), defaults_));
    delegate_.forgetTexts();
    viewport()->update();
}

// The current row's id is read before the model changes, because its number may then mean another
// row. If a new row above pushes the current note from 2 to 3, rowOf finds it at 3. If the id is
// gone, no row is chosen here.
void MeetingNotesHomeList::setContent(MeetingNotesHomeListModel::Content content) {
    const QModelIndex current = currentIndex();
    const QString currentID = current.isValid() ? model_.rowID(current.row()) : QString();
    model_.setContent(std::move(content), LocalizationSupport::localizedString(
                                              QStringLiteral("pending_meetings_section_title"), defaults_));
    if (!currentID.isEmpty()) {
        if (const int row = model_.rowOf(currentID); row >= 0) {
            setCurrentIndex(model_.index(row));
        }
    }
    // The row number and the id describe the same hover and must change together: when the hovered
    // row is gone, both are cleared.
    hoveredRow_ = state_.hoveredID.isEmpty() ? -1 : model_.rowOf(state_.hoveredID);
    if (hoveredRow_ < 0) {
        state_.hoveredID.clear();
    }
    // The new content may have brought the first pending meeting or taken away the last.
    updatePendingTicker();
}

// Only stored: showActions reads it when it builds a menu, so a menu already open keeps its
// entries.
void MeetingNotesHomeList::setScope(MeetingNotesScope scope) {
    scope_ = scope;
}

void MeetingNotesHomeList::setMutatingNote(bool mutating) {
    if (state_.isMutatingNote != mutating) {
        state_.isMutatingNote = mutating;
        viewport()->update();
    }
}

// The delegate drops its texts before the repaint, so that times in the old pattern are not
// painted again.
void MeetingNotesHomeList::setTimePattern(const QString& pattern) {
    state_.timePattern = pattern;
    delegate_.forgetTexts();
    viewport()->update();
}

// Joins the parts with commas. A note gives title, metadata, the offline mark if it is pinned, and
// time; a pending meeting gives title, subtitle and status. Other rows give their title alone.
QString MeetingNotesHomeList::describe(int row) const {
    using RowKind = MeetingNotesHomeListModel::RowKind;
    const QString title = model_.data(model_.index(row), Qt::DisplayRole).toString();
    switch (model_.kind(row)) {
    case RowKind::note: {
        QStringList parts{title, delegate_.metadataText(row)};
        const MeetingNoteItem* item = model_.note(row);
        if (item != nullptr && item->isPinnedForOffline) {
            parts.append(LocalizationSupport::localizedString(QStringLiteral("meeting_notes_downloaded_pin"),
                                                              defaults_));
        }
        parts.append(delegate_.timeText(row));
        return parts.join(QStringLiteral(", "));
    }
    case RowKind::pendingMeeting: {
        const PendingMeeting* meeting = model_.meeting(row);
        QStringList parts{title, delegate_.pendingSubtitle(row)};
        if (meeting != nullptr) {
            parts.append(PendingMeetingStatusPresentation::of(*meeting, defaults_).title);
        }
        return parts.join(QStringLiteral(", "));
    }
    default:
        return title;
    }
}

// An empty id with row -1 means no hover. Moving within one row returns early, so only a change of
// row costs a repaint, and then just of the two rows concerned. Going from row 4 to none gives {4,
// -1} and repaints row 4 alone.
void MeetingNotesHomeList::setHovered(const QString& id, int row) {
    if (state_.hoveredID == id) {
        return;
    }
    const int before = hoveredRow_;
    state_.hoveredID = id;
    hoveredRow_ = row;
    for (const int changed : {before, row}) {
        if (changed >= 0) {
            viewport()->update(visualRect(model_.index(changed)));
        }
    }
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Headers and messages clear the hover. The base class still gets every move, as it is what starts
// drags.
void MeetingNotesHomeList::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && model_.isInteractive(index.row())) {
        setHovered(model_.rowID(index.row()), index.row());
    } else {
        setHovered({}, -1);
    }
    QListView::mouseMoveEvent(event);
}

void MeetingNotesHomeList::leaveEvent(QEvent* event) {
    setHovered({}, -1);
    QListView::leaveEvent(event);
}

void MeetingNotesHomeList::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Cleared on each press, so a flag left over from a press whose release went elsewhere cannot
    // swallow this click.
    pressedOnMenu_ = false;
    if (event->button() == Qt::LeftButton && index.isValid() &&
        delegate_.menuRect(visualRect(index), index).contains(at)) {
        // Set even while a mutation runs: the press then opens no menu, but its release must not
        // open the note either. Returning before the base class also keeps a drag from starting
        // here.
        pressedOnMenu_ = true;
        if (!state_.isMutatingNote) {
            setCurrentIndex(index);
            showActions(index.row(), at);
        }
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void MeetingNotesHomeList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Read and cleared before the base class runs, so a click begun on the menu area does not also
    // open the row. Headers can get as far as activateRow, which does nothing for them.
    const bool wasMenu = pressedOnMenu_;
    pressedOnMenu_ = false;
    QListView::mouseReleaseEvent(event);
    if (!wasMenu && event->button() == Qt::LeftButton && index.isValid() && state() != DraggingState) {
        activateRow(index.row());
    }
}

// A row holds a note, a meeting or neither, and neither does nothing. The callbacks are tested
// first because calling an empty std::function throws.
void MeetingNotesHomeList::activateRow(int row) {
    if (const MeetingNoteItem* item = model_.note(row); item != nullptr) {
        if (actions_.openNote) {
            actions_.openNote(item->id());
        }
        return;
    }
    if (const PendingMeeting* meeting = model_.meeting(row); meeting != nullptr) {
        if (actions_.openMeeting) {
            actions_.openMeeting(meeting->id);
        }
    }
}

void MeetingNotesHomeList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
        activateRow(current.row());
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Menu ||
         (event->key() == Qt::Key_F10 && event->modifiers().testFlag(Qt::ShiftModifier))) &&
        current.isValid()) {
        // The centre of the row stands in for the pointer. For a row without a note no menu opens,
        // but the key still counts as handled.
        showActions(current.row(), visualRect(current).center());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void MeetingNotesHomeList::contextMenuEvent(QContextMenuEvent* event) {
    // The context menu stays available while a mutation runs; the view model decides what to do.
    QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    // Only notes have actions; elsewhere the ignored event goes on to the parent widget.
    if (!index.isValid() || model_.note(index.row()) == nullptr) {
        event->ignore();
        return;
    }
    setCurrentIndex(index);
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->pos() : visualRect(index).center();
    showActions(index.row(), at);
    event->accept();
}

// Returns without waiting for a choice; the chosen entry calls its callback later.
QMenu* MeetingNotesHomeList::showActions(int row, const QPoint& at) {
    const MeetingNoteItem* found = model_.note(row);
    if (found == nullptr) {
        return nullptr;
    }
    // Closing the earlier menu keeps at most one open, and its delete-on-close attribute then
    // frees it.
    if (QMenu* const previous = menu_.data(); previous != nullptr) {
        previous->close();
    }
    // Copied because found points into the model, whose rows may be replaced while the menu is
    // open. The callback gets the note as it was when the menu opened.
    const MeetingNoteItem item = *found;
    auto* menu = new QMenu(this); // owned by this list until it closes
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("MeetingNotesRowActions"));
    menu->setAccessibleName(
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_more_actions"), defaults_));
    using Kind = MeetingNotesRowAction::Kind;
    for (const MeetingNotesRowAction& action :
         MeetingNotesHomeRowText::rowActions(scope_, item.workspaceID.has_value())) {
        if (action.kind == Kind::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* entry = menu->addAction(LocalizationSupport::localizedString(action.key, defaults_));
        entry->setObjectName(action.key);
        entry->setIcon(QIcon(
            SymbolImage::pixmap(action.symbol, {16, 16}, devicePixelRatioF(), palette().text().color())));
        // Whatever is not a divider, archive or restore ends at remove, so a new kind needs its
        // own branch here.
        const std::function<void(const MeetingNoteItem&)>* target =
            action.kind == Kind::archive   ? &actions_.archive
            : action.kind == Kind::restore ? &actions_.requestUnarchive
                                           : &actions_.remove;
        // The entry keeps its own copy, so a later setActions does not affect an open menu. An
        // entry whose callback is unset does nothing.
        const std::function<void(const MeetingNoteItem&)> call = *target;
        connect(entry, &QAction::triggered, this, [call, item] {
            if (call) {
                call(item);
            }
        });
    }
    menu_ = menu;
    menu->popup(viewport()->mapToGlobal(at));
    return menu;
}

// Drags the current row, and only if it is a note. The payload comes from the model.
void MeetingNotesHomeList::startDrag(Qt::DropActions supportedActions) {
    const QModelIndex index = currentIndex();
    const MeetingNoteItem* item = model_.note(index.row());
    if (item == nullptr) {
        return;
    }
    QMimeData* payload = model_.mimeData({index});
    if (payload == nullptr) {
        return;
    }
    auto* drag = new QDrag(this); // Qt deletes it when the drag ends
    drag->setMimeData(payload);
    drag->setPixmap(MeetingNoteDragPreview::pixmap(item->title, palette(), devicePixelRatioF()));
    // Blocks until the drop while events go on being handled, so item, which points into the
    // model, is not used after this.
    drag->exec(supportedActions, Qt::CopyAction);
}

void MeetingNotesHomeList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Goes past QListView, whose own version also sends an accessibility focus event; the row
    // would otherwise be announced twice.
    QAbstractItemView::currentChanged(current, previous);
    ActivatableListAccessible::announceCurrentRow(this);
}

// Picks a start row and a direction, then walks to the first interactive row. With a header at 2
// between rows 1 and 3, Down from 1 tries 2 and returns 3. With no current row the start is -1, so
// Down begins at row 0.
QModelIndex MeetingNotesHomeList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // Headers and message lines are passed over: the arrows go from row to row.
    int row = currentIndex().isValid() ? currentIndex().row() : -1;
    const int count = model_.rowCount();
    int step = 0;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        step = -1;
        break;
    case MoveDown:
    case MoveNext:
        step = 1;
        break;
    case MoveHome:
        // Home and End start just outside the list, at -1 and count, so the first step lands on
        // the first or last row.
        row = -1;
        step = 1;
        break;
    case MoveEnd:
        row = count;
        step = -1;
        break;
    default:
        return QListView::moveCursor(cursorAction, modifiers);
    }
    for (int next = row + step; next >= 0 && next < count; next += step) {
        if (model_.isInteractive(next)) {
            return model_.index(next);
        }
    }
    // No interactive row lies that way, so the cursor stays where it is.
    return currentIndex();
}

void MeetingNotesHomeList::resizeEvent(QResizeEvent* event) {
    // The delegate needs the new width before rows are measured again. The layout is then
    // scheduled by hand, because in its default resize mode QListView does not lay out its items
    // again on a resize.
    delegate_.setContentWidth(viewport()->width());
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout();
}

void MeetingNotesHomeList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    updatePendingTicker();
}

void MeetingNotesHomeList::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    updatePendingTicker();
}

// Called whenever one of its two conditions may have changed: on new content, on show and on hide.
void MeetingNotesHomeList::updatePendingTicker() {
    if (!model_.hasPendingMeetings() || !isVisible()) {
        pendingTicker_.cancel();
        return;
    }
    // The task gets a QPointer and the clock's address instead of this, as it may wake after the
    // list is gone.
    pendingTicker_.run(
        true, [self = QPointer<MeetingNotesHomeList>(this), clock = &clock_](CancellationToken token) {
            return runPendingTicker(self, clock, std::move(token));
        });
}

// Static, so that no hidden this is kept across the wait. It sleeps first: the refreshes come 30,
// 60 and 90 seconds after the start. Cancelling makes the sleep throw, which ends the loop.
QCoro::Task<void> MeetingNotesHomeList::runPendingTicker(QPointer<MeetingNotesHomeList> self,
                                                         const AsyncClock* clock, CancellationToken token) {
    while (true) {
        try {
            co_await clock->sleep(kPendingRefreshSeconds, token);
        } catch (const CancellationError&) {
            co_return;
        }
        // Looked up anew after each sleep, since the list may have been destroyed meanwhile.
        MeetingNotesHomeList* const list = self.data();
        if (list == nullptr) {
            co_return;
        }
        ++list->pendingRefreshes_;
        list->model_.refreshPendingRows();
    }
}

} // namespace corvel
