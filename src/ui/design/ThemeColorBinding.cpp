#include "ui/design/ThemeColorBinding.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace corvel {

ThemeColorBinding::ThemeColorBinding(QWidget* widget, Entries entries)
    : QObject(widget)
    , widget_(widget)
    , entries_(std::move(entries)) {
    widget_->installEventFilter(this);
}

void ThemeColorBinding::bind(QWidget* widget, Entries entries) {
    if (widget == nullptr) {
        return;
    }
    for (ThemeColorBinding* earlier : widget->findChildren<ThemeColorBinding*>(Qt::FindDirectChildrenOnly)) {
        widget->removeEventFilter(earlier);
        delete earlier;
    }
    auto* binding = new ThemeColorBinding(widget, std::move(entries)); // owned by the widget
    binding->apply();
}

bool ThemeColorBinding::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::PaletteChange) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void ThemeColorBinding::apply() {
    // The look comes from what the widget inherits: its own colours (a window colour of its own, say)
    // would keep the previous look after a switch.
    const QPalette inherited = widget_->parentWidget() != nullptr ? widget_->parentWidget()->palette()
                                                                  : QApplication::palette(widget_);
    const QPalette& current = widget_->palette();
    // A palette with no colour set but ours: the rest stays inherited.
    QPalette own;
    bool changed = false;
    for (const auto& [colorRole, themeColor] : entries_) {
        const QColor wanted = themeColor.resolve(inherited);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            own.setColor(group, colorRole, wanted);
            changed = changed || current.color(group, colorRole) != wanted;
        }
    }
    // Setting the palette sends another palette change; it finds nothing left to change.
    if (changed) {
        widget_->setPalette(own);
    }
}

} // namespace corvel
