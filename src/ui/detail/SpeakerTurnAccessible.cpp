/*
 * Presents one row of the transcript table to assistive technology as an item whose only possible
 * child is the button for the turn's time. It keeps just the table pointer and a row number and
 * reads names, geometry and focus from the table on every query, so answers follow the table's
 * current rows. The parent and the button both come from the table's own accessible object,
 * reached through list(). Once the table pointer is null, queries give null, empty or invalid
 * results.
 */
#include "ui/detail/SpeakerTurnAccessible.h"

#include "ui/detail/SpeakerTranscriptAccessible.h"
#include "ui/detail/SpeakerTranscriptRowModel.h"
#include "ui/detail/SpeakerTranscriptTable.h"

#include <QWidget>

namespace corvel {

SpeakerTurnAccessible::SpeakerTurnAccessible(SpeakerTranscriptTable* table, int row)
    : table_(table)
    , row_(row) {}

SpeakerTranscriptAccessible* SpeakerTurnAccessible::list() const {
    SpeakerTranscriptTable* const table = table_.data();
    if (table == nullptr) {
        return nullptr;
    }
    return dynamic_cast<SpeakerTranscriptAccessible*>(QAccessible::queryAccessibleInterface(table));
}

bool SpeakerTurnAccessible::isValid() const {
    SpeakerTranscriptTable* const table = table_.data();
    // A row number can outlive its row when the transcript shrinks; the closing spacer is not
    // counted either.
    return table != nullptr && row_ < table->accessibleRowCount();
}

QWindow* SpeakerTurnAccessible::window() const {
    SpeakerTranscriptTable* const table = table_.data();
    return table != nullptr ? table->window()->windowHandle() : nullptr;
}

QAccessibleInterface* SpeakerTurnAccessible::parent() const {
    return list();
}

QAccessibleInterface* SpeakerTurnAccessible::child(int index) const {
    SpeakerTranscriptAccessible* const owner = list();
    return index == 0 && owner != nullptr ? owner->timeButton(row_) : nullptr;
}

int SpeakerTurnAccessible::childCount() const {
    SpeakerTranscriptTable* const table = table_.data();
    return table != nullptr && table->hasTimeControl(row_) ? 1 : 0;
}

int SpeakerTurnAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The parameter hides the method of the same name, hence the qualified call. The match is by
    // pointer, so it relies on the list returning the same button for a row each time.
    return child != nullptr && child == SpeakerTurnAccessible::child(0) ? 0 : -1;
}

QAccessibleInterface* SpeakerTurnAccessible::childAt(int x, int y) const {
    QAccessibleInterface* const time = child(0);
    return time != nullptr && time->rect().contains(x, y) ? time : nullptr;
}

QAccessibleInterface* SpeakerTurnAccessible::focusChild() const {
    SpeakerTranscriptTable* const table = table_.data();
    // Without keyboard focus keyboardRow() is empty, which equals no row.
    return table != nullptr && table->keyboardRow() == row_ ? child(0) : nullptr;
}

QString SpeakerTurnAccessible::text(QAccessible::Text kind) const {
    SpeakerTranscriptTable* const table = table_.data();
    if (kind != QAccessible::Name || table == nullptr) {
        return {};
    }
    return table->rowModel()->index(row_, 0).data(Qt::AccessibleTextRole).toString();
}

QRect SpeakerTurnAccessible::rect() const {
    SpeakerTranscriptTable* const table = table_.data();
    if (table == nullptr) {
        return {};
    }
    const QRect shown = table->visualRect(table->rowModel()->index(row_, 0));
    // visualRect() is in viewport coordinates, so the viewport, not the table, must do the
    // mapping.
    return QRect(table->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

QAccessible::State SpeakerTurnAccessible::state() const {
    QAccessible::State state;
    SpeakerTranscriptTable* const table = table_.data();
    if (table == nullptr || !isValid()) {
        state.invalid = true;
        return state;
    }
    state.invisible = !table->isVisible();
    // A row scrolled out of view is offscreen, not invisible; invisible is kept for a hidden
    // table.
    state.offscreen =
        !table->viewport()->rect().intersects(table->visualRect(table->rowModel()->index(row_, 0)));
    state.focusable = true;
    // A turn with a time hands the focus to its time's button.
    state.focused = table->keyboardRow() == row_ && !table->hasTimeControl(row_);
    state.readOnly = true;
    return state;
}

} // namespace corvel
