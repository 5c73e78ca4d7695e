#include "ui/design/ReturnPressesButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace corvel {

void ReturnPressesButtons::install() {
    static ReturnPressesButtons* const filter = [] {
        auto* made = new ReturnPressesButtons(qApp); // owned by the application object
        qApp->installEventFilter(made);
        return made;
    }();
    Q_UNUSED(filter);
}

bool ReturnPressesButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    const auto* const key = static_cast<QKeyEvent*>(event);
    const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!returnKey || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    auto* const button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !button->hasFocus() || !button->isEnabled() || button->isCheckable()) {
        return false;
    }
    if (const auto* const push = qobject_cast<const QPushButton*>(button);
        push != nullptr && (push->autoDefault() || push->isDefault())) {
        return false;
    }
    // In a dialog Return is the dialog's own: it presses the default button whichever control holds
    // the keys, as the skill gallery's Done.
    if (qobject_cast<const QDialog*>(button->window()) != nullptr) {
        return false;
    }
    if (!key->isAutoRepeat()) {
        button->click();
    }
    return true;
}

} // namespace corvel
