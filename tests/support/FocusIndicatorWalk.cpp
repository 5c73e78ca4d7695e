#include "support/FocusIndicatorWalk.h"

#include "support/Coro.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>
#include <utility>

namespace corvel::test {
namespace {

// Pixels around the widget that still count as its own: rings drawn just outside a control.
constexpr int kMargin = 3;
// How long a control may take to ease its focused look in.
constexpr int kFocusLookDeadlineMs = 500;

// A control scrolled out of its view has no pixels on screen to change: it is met once scrolled to.
bool takesTab(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.focusProxy() == nullptr &&
           widget.isVisible() && widget.isEnabled() && !widget.visibleRegion().isEmpty();
}

// Where the widget shows in its window: a view that scrolls or lays itself out again while the focus
// moves (a history following its latest entry) changes it between the two pictures.
struct Placement {
    QPoint origin;
    QRegion visible;
    bool operator==(const Placement&) const = default;
};

Placement placementOf(const QWidget& widget) {
    return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.visibleRegion()};
}

QImage pixelsAround(const QWidget& widget) {
    QWidget* const top = widget.window();
    const QRect area = QRect(widget.mapTo(top, QPoint(0, 0)), widget.size())
                           .adjusted(-kMargin, -kMargin, kMargin, kMargin)
                           .intersected(top->rect());
    return top->grab(area).toImage();
}

} // namespace

QList<WidgetFault> focusIndicatorFaults(const QWidget& root) {
    QWidget* const top = const_cast<QWidget&>(root).window();
    // Focus moves only within the active window: the walk makes it active as the user's click would.
    if (QApplication::activeWindow() != top) {
        QApplication::setActiveWindow(top);
    }
    const QPointer<QWidget> before = QApplication::focusWidget();
    // The walk lets events run, and a view may rebuild part of itself meanwhile: a widget gone is
    // passed by.
    QList<QPointer<QWidget>> widgets{const_cast<QWidget*>(&root)};
    for (QWidget* child : root.findChildren<QWidget*>()) {
        widgets.append(child);
    }
    QList<WidgetFault> faults;
    for (const QPointer<QWidget>& held : std::as_const(widgets)) {
        QWidget* const widget = held.data();
        if (widget == nullptr || !takesTab(*widget)) {
            continue;
        }
        // The two pictures count only when the widget stayed where it was: one that a view scrolls or
        // lays out again as it takes the focus (a history following its latest entry) shows different
        // places in them, or none at all, and is passed by.
        if (widget->hasFocus()) {
            widget->clearFocus();
        }
        QCoreApplication::processEvents();
        // The events just run may have scrolled it out of sight (a history settling on its latest entry
        // once the window system has placed the window): with no pixels on screen both pictures would
        // be empty, and alike.
        if (held.isNull() || !takesTab(*widget)) {
            continue;
        }
        const Placement placed = placementOf(*widget);
        std::optional<std::pair<QImage, QImage>> pictures;
        QImage unfocusedPicture = pixelsAround(*widget);
        widget->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        if (held.isNull()) {
            continue;
        }
        const bool tookFocus = widget->hasFocus();
        if (tookFocus && placementOf(*widget) == placed) {
            // A control may ease its focused look in (a button its view reveals as the focus reaches
            // it): the look is given until it shows, or the deadline says it never will.
            QImage focusedPicture = pixelsAround(*widget);
            spinUntil(
                [&] {
                    QWidget* const shown = held.data();
                    if (shown == nullptr || !shown->hasFocus() || placementOf(*shown) != placed) {
                        return true;
                    }
                    focusedPicture = pixelsAround(*shown);
                    return focusedPicture != unfocusedPicture;
                },
                kFocusLookDeadlineMs);
            if (held.isNull()) {
                continue;
            }
            if (placementOf(*widget) == placed) {
                pictures.emplace(std::move(unfocusedPicture), std::move(focusedPicture));
            }
        }
        widget->clearFocus();
        if (!tookFocus) {
            faults.append(
                {WidgetFault::pathOf(*widget, root), QStringLiteral("does not take the focus"), widget});
            continue;
        }
        if (!pictures) {
            continue;
        }
        const auto& [unfocused, focused] = *pictures;
        if (focused == unfocused) {
            faults.append({WidgetFault::pathOf(*widget, root),
                           QStringLiteral("shows no focus (its pixels are the same focused and not)"),
                           widget});
        }
    }
    if (before != nullptr) {
        before->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* const now = QApplication::focusWidget(); now != nullptr && top->isAncestorOf(now)) {
        now->clearFocus();
    }
    QCoreApplication::processEvents();
    return faults;
}

} // namespace corvel::test
