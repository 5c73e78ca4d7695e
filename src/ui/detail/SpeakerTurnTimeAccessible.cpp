/*
 * Answers accessibility queries about the time button of one transcript row. Only a guarded table
 * pointer and a row number are held, so name, position and state are asked of the table afresh at
 * each call. The pointer turns null when the table is destroyed, and methods that need the table
 * check it first.
 */
#include "ui/detail/SpeakerTurnTimeAccessible.h"

#include "ui/detail/SpeakerTranscriptAccessible.h"
#include "ui/detail/SpeakerTranscriptTable.h"

#include <QWidget>

namespace corvel {

SpeakerTurnTimeAccessible::SpeakerTurnTimeAccessible(SpeakerTranscriptTable* table, int row)
    : table_(table)
    , row_(row) {}

bool SpeakerTurnTimeAccessible::isValid() const {
    SpeakerTranscriptTable* const table = table_.data();
    return table != nullptr && table->hasTimeControl(row_);
}

// Null as well while the table's top-level widget has no native window yet.
QWindow* SpeakerTurnTimeAccessible::window() const {
    SpeakerTranscriptTable* const table = table_.data();
    return table != nullptr ? table->window()->windowHandle() : nullptr;
}

QAccessibleInterface* SpeakerTurnTimeAccessible::parent() const {
    SpeakerTranscriptTable* const table = table_.data();
    if (table == nullptr) {
        return nullptr;
    }
    // The button hangs below its row's item, not directly below the table. The cast gives null
    // when the table has no interface or one of another kind.
    auto* const list =
        dynamic_cast<SpeakerTranscriptAccessible*>(QAccessible::queryAccessibleInterface(table));
    return list != nullptr ? list->rowItem(row_) : nullptr;
}

QString SpeakerTurnTimeAccessible::text(QAccessible::Text kind) const {
    SpeakerTranscriptTable* const table = table_.data();
    if (table == nullptr) {
        return {};
    }
    switch (kind) {
    case QAccessible::Name:
        return table->timeControlName(row_);
    case QAccessible::Description:
        return table->rowModel()->index(row_, 0).data(Qt::AccessibleTextRole).toString();
    default:
        return {};
    }
}

QRect SpeakerTurnTimeAccessible::rect() const {
    SpeakerTranscriptTable* const table = table_.data();
    if (table == nullptr) {
        return {};
    }
    // `timeRect` is in viewport coordinates, so only the corner needs mapping to the screen; the
    // size carries over.
    const QRect shown = table->timeRect(row_);
    return QRect(table->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

QAccessible::State SpeakerTurnTimeAccessible::state() const {
    QAccessible::State state;
    SpeakerTranscriptTable* const table = table_.data();
    if (table == nullptr || !isValid()) {
        state.invalid = true;
        return state;
    }
    state.invisible = !table->isVisible();
    // A time scrolled out of view is offscreen but not invisible, which depends on the table
    // itself.
    state.offscreen = !table->viewport()->rect().intersects(table->timeRect(row_));
    state.focusable = true;
    state.focused = table->keyboardRow() == row_;
    return state;
}

void* SpeakerTurnTimeAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface) {
        // The cast to the second base must come before the conversion to `void*`, which would
        // otherwise lose that base's address.
        return static_cast<QAccessibleActionInterface*>(this);
    }
    return nullptr;
}

QStringList SpeakerTurnTimeAccessible::actionNames() const {
    return {pressAction()};
}

void SpeakerTurnTimeAccessible::doAction(const QString& actionName) {
    SpeakerTranscriptTable* const table = table_.data();
    if (table != nullptr && actionName == pressAction()) {
        table->pressTime(row_);
    }
}

QStringList SpeakerTurnTimeAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == pressAction()) {
        return {QStringLiteral("Return"), QStringLiteral("Space")};
    }
    return {};
}

} // namespace corvel
