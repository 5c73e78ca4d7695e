/*
 * Growing the window comes together in apply(), reached from Show events on the view or its
 * top-level window and from the activity source's becameActive signal. It points the event filter
 * at the current window, raises the minimum size and, for a visible window, asks grownGeometry()
 * for a larger rectangle. The pointer to the watched window is the state shared by watch() and
 * eventFilter(), and a ParentChange on the view refreshes it.
 */
#include "ui/window/MeetingNotesWindowSizeGuard.h"

#include "platform/ApplicationActivitySource.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

bool compositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

MeetingNotesWindowSizeGuard::MeetingNotesWindowSizeGuard(QWidget& view, QSize minimumContentSize,
                                                         ApplicationActivitySource* activity, QObject* parent)
    : QObject(parent)
    , view_(view)
    , minimum_(minimumContentSize) {
    view_.installEventFilter(this);
    if (activity != nullptr) {
        connect(activity, &ApplicationActivitySource::becameActive, this,
                &MeetingNotesWindowSizeGuard::apply);
    }
}

std::optional<QRect> MeetingNotesWindowSizeGuard::grownGeometry(const QRect& client, const QMargins& frame,
                                                                QSize minimum,
                                                                const std::optional<QRect>& available) {
    const QSize target = client.size().expandedTo(minimum);
    if (target == client.size()) {
        return std::nullopt;
    }
    const QRect oldFrame = client.marginsAdded(frame);
    const QSize size = target.grownBy(frame);
    // Worked case without margins: a client 600 wide at x 100 has its centre at 400, so a minimum
    // width of 800 gives x 0. If the available area starts at 50 and is 1000 wide, x is held
    // between 50 and 250 and becomes 50.
    const double oldCentre = oldFrame.x() + oldFrame.width() / 2.0;
    int x = static_cast<int>(std::lround(oldCentre - size.width() / 2.0));
    int y = oldFrame.y();
    if (available) {
        if (available->width() >= size.width()) {
            x = std::min(std::max(x, available->x()), available->x() + available->width() - size.width());
        }
        if (available->height() >= size.height()) {
            y = std::min(std::max(y, available->y()), available->y() + available->height() - size.height());
        }
    }
    return QRect(QPoint(x + frame.left(), y + frame.top()), target);
}

void MeetingNotesWindowSizeGuard::apply() {
    QWidget* const window = view_.window();
    watch(window);
    if (window == nullptr) {
        return;
    }
    window->setMinimumSize(window->minimumSize().expandedTo(minimum_));
    // A hidden window gets only the minimum size; its later Show event runs apply() again.
    if (!window->isVisible()) {
        return;
    }
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    // QRect's right() and bottom() lie one pixel inside the edge on both rectangles, so the
    // differences are still exact margins.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    std::optional<QRect> available;
    if (const QScreen* screen = window->screen()) {
        available = screen->availableGeometry();
    }
    const std::optional<QRect> grown = grownGeometry(client, margins, minimum_, available);
    if (!grown) {
        return;
    }
    if (compositorPlacesWindows()) {
        window->resize(grown->size());
    } else {
        window->setGeometry(*grown);
    }
}

void MeetingNotesWindowSizeGuard::watch(QWidget* window) {
    if (window == window_) {
        return;
    }
    // The view's own filter comes from the constructor and must stay when the view is itself the
    // top-level window.
    if (window_ && window_ != &view_) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    if (window_ && window_ != &view_) {
        window_->installEventFilter(this);
    }
}

bool MeetingNotesWindowSizeGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && (watched == &view_ || watched == window_)) {
        apply();
    } else if (event->type() == QEvent::ParentChange && watched == &view_) {
        watch(view_.window());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvel
