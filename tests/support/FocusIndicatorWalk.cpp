#include "support/FocusIndicatorWalk.h"

#include "support/Coro.h"

#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace corvel::test {
namespace {

// Pixels around the control that still count as its own: a ring drawn just outside it, with a gap.
constexpr int kMargin = 6;
// How long a control may take to ease its focused look in.
constexpr int kFocusLookDeadlineMs = 500;
// How long the window system may take to hand the window the focus it was asked for.
constexpr int kActivationDeadlineMs = 10000;

// The window the walk runs in made the active one, as the user's click makes it, before each control.
// Setting Qt's active window alone is not enough on an X server with no window manager: a window the
// test hid before (the panel between two looks) leaves a FocusOut behind, and Qt takes the activation
// away a moment after it unless a FocusIn follows, in the middle of the walk. So the X server is asked
// for the focus whenever it does not hold it on the window, and the walk goes on once that FocusIn has
// been handled: the server sent it after every focus event before it, so none is left to run later.
class ActiveWindow : public QAbstractNativeEventFilter {
public:
    explicit ActiveWindow(QWidget& window)
        : window_(window)
        , x11_(QGuiApplication::platformName() == QLatin1String("xcb")
                   ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                   : nullptr) {
        if (x11_ != nullptr) {
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
    ~ActiveWindow() override {
        if (x11_ != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
    ActiveWindow(const ActiveWindow&) = delete;
    ActiveWindow& operator=(const ActiveWindow&) = delete;

    void make() {
        const int focusIns = focusIns_;
        const bool asked = x11_ != nullptr && !holdsXFocus();
        if (asked || QGuiApplication::focusWindow() != window_.windowHandle()) {
            window_.activateWindow();
        }
        spinUntil(
            [&] {
                return (!asked || focusIns_ > focusIns) &&
                       QGuiApplication::focusWindow() == window_.windowHandle();
            },
            kActivationDeadlineMs);
        // Qt leaves the window system's focus window as it was when a shown window took it back: the
        // widgets' active window follows it here, as it does when the focus window changes. A platform
        // that never hands out the focus still has its widgets' focus looks walked.
        if (QApplication::activeWindow() != &window_) {
            QApplication::setActiveWindow(&window_);
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t") {
            const auto* const event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7F) == XCB_FOCUS_IN) {
                const auto* const focusIn = static_cast<const xcb_focus_in_event_t*>(message);
                // Qt passes by the FocusIn that only tells the pointer is over the window.
                if (focusIn->event == window_.winId() && focusIn->detail != XCB_NOTIFY_DETAIL_POINTER) {
                    ++focusIns_;
                }
            }
        }
        return false;
    }

private:
    // A round trip: the answer is the server's focus once it has sent every event before it.
    bool holdsXFocus() const {
        xcb_connection_t* const connection = x11_->connection();
        const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
        return reply != nullptr && reply->focus == window_.winId();
    }

    QWidget& window_;
    QNativeInterface::QX11Application* const x11_;
    int focusIns_ = 0;
};

// A control scrolled out of its view has no pixels on screen to change: it is met once scrolled to.
bool takesTab(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.focusProxy() == nullptr &&
           widget.isVisible() && widget.isEnabled() && !widget.visibleRegion().isEmpty();
}

// What a person sees as the control that holds the focus: the frame that hands the widget its focus and
// holds no other control (a text field's frame around its line edit), or the widget itself.
const QWidget& controlOf(const QWidget& widget) {
    const QWidget* control = &widget;
    for (const QWidget* frame = widget.parentWidget();
         frame != nullptr && !frame->isWindow() && frame->focusProxy() == control;
         frame = frame->parentWidget()) {
        const QList<QWidget*> inside = frame->findChildren<QWidget*>();
        const bool holdsOthers = std::any_of(inside.begin(), inside.end(), [&](const QWidget* child) {
            return child != control && !control->isAncestorOf(child) &&
                   (child->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        });
        if (holdsOthers) {
            break;
        }
        control = frame;
    }
    return *control;
}

// The size of what the focus marks: an item view's focus marks its current item, the rest of the view
// stays as it was.
QSize markedSize(const QWidget& widget) {
    const QWidget& control = controlOf(widget);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&control);
        view != nullptr && view->currentIndex().isValid()) {
        const QRect item = view->visualRect(view->currentIndex()).intersected(view->viewport()->rect());
        if (!item.isEmpty()) {
            return item.size();
        }
    }
    return control.size();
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

// Tab brings a control that is not wholly in its scroll area's view into it, with the area's margin
// around it (QScrollArea::focusNextPrevChild): the walk shows each control so, from the innermost area
// out, and puts every area back as it was when it goes on to the next control.
class ScrolledAsTabShows {
public:
    explicit ScrolledAsTabShows(const QWidget& control) {
        for (const QWidget* up = control.parentWidget(); up != nullptr && !up->isWindow();
             up = up->parentWidget()) {
            if (auto* const area = const_cast<QScrollArea*>(qobject_cast<const QScrollArea*>(up));
                area != nullptr) {
                kept_.push_back(
                    {area, area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()});
                area->ensureWidgetVisible(const_cast<QWidget*>(&control));
            }
        }
    }
    ~ScrolledAsTabShows() {
        for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) {
            if (QScrollArea* const area = kept->area.data(); area != nullptr) {
                area->horizontalScrollBar()->setValue(kept->horizontal);
                area->verticalScrollBar()->setValue(kept->vertical);
            }
        }
    }
    ScrolledAsTabShows(const ScrolledAsTabShows&) = delete;
    ScrolledAsTabShows& operator=(const ScrolledAsTabShows&) = delete;

private:
    struct Kept {
        QPointer<QScrollArea> area;
        int horizontal = 0;
        int vertical = 0;
    };
    std::vector<Kept> kept_;
};

// The window's pixels where the control sits, with the margin around it.
QImage pixelsAround(const QWidget& widget) {
    const QWidget& control = controlOf(widget);
    QWidget* const top = control.window();
    const QRect area = QRect(control.mapTo(top, QPoint(0, 0)), control.size())
                           .adjusted(-kMargin, -kMargin, kMargin, kMargin)
                           .intersected(top->rect());
    return top->grab(area).toImage();
}

double channelLight(int value) {
    const double share = value / 255.0;
    return share <= 0.04045 ? share / 12.92 : std::pow((share + 0.055) / 1.055, 2.4);
}

double luminance(QRgb colour) {
    static const std::array<double, 256> light = [] {
        std::array<double, 256> table{};
        for (int value = 0; value < 256; ++value) {
            table[static_cast<std::size_t>(value)] = channelLight(value);
        }
        return table;
    }();
    const auto at = [](int value) { return light[static_cast<std::size_t>(value)]; };
    return 0.2126 * at(qRed(colour)) + 0.7152 * at(qGreen(colour)) + 0.0722 * at(qBlue(colour));
}

} // namespace

double contrastRatio(QRgb first, QRgb second) {
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QString FocusLook::describe() const {
    return QStringLiteral("%1 px changed, %2 at 3:1 or more, %3 with their edge, of %4 needed (at most %5:1)")
        .arg(changed)
        .arg(seen)
        .arg(shown)
        .arg(needed)
        .arg(strongest, 0, 'f', 1);
}

FocusLook FocusLook::measure(const QImage& unfocused, const QImage& focused, QSize marked) {
    FocusLook look;
    // The middle of a 2-pixel line inside the edge, around the roundest outline of the box: a capsule.
    const QSizeF box = QSizeF(marked) * focused.devicePixelRatio();
    const double longer = std::max(box.width(), box.height()) - 2.0;
    const double shorter = std::min(box.width(), box.height()) - 2.0;
    if (shorter > 0) {
        look.needed =
            static_cast<int>(std::ceil(2.0 * (2.0 * (longer - shorter) + std::numbers::pi * shorter)));
    }
    if (unfocused.size() != focused.size()) {
        return look;
    }
    const QImage before = unfocused.convertToFormat(QImage::Format_RGB32);
    const QImage after = focused.convertToFormat(QImage::Format_RGB32);
    const int width = before.width();
    const int height = before.height();
    // Per pixel: unchanged, changed below 3:1, or changed at 3:1 or more.
    enum class Change : std::uint8_t { none, faint, seen };
    std::vector<Change> changes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                Change::none);
    const auto at = [width](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    };
    for (int y = 0; y < height; ++y) {
        const auto* const from = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* const to = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (from[x] == to[x]) {
                continue;
            }
            ++look.changed;
            const double ratio = contrastRatio(from[x], to[x]);
            look.strongest = std::max(look.strongest, ratio);
            const bool seen = ratio >= kMinimumContrast;
            look.seen += seen ? 1 : 0;
            changes[at(x, y)] = seen ? Change::seen : Change::faint;
        }
    }
    // A fainter pixel touching one of those is the line's anti-aliased edge: part of the indicator, its
    // contrast not asked.
    look.shown = look.seen;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (changes[at(x, y)] != Change::faint) {
                continue;
            }
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy) {
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    edge = nx >= 0 && ny >= 0 && nx < width && ny < height &&
                           changes[at(nx, ny)] == Change::seen;
                }
            }
            look.shown += edge ? 1 : 0;
        }
    }
    return look;
}

QList<WidgetFault> focusIndicatorFaults(const QWidget& root) {
    QWidget* const top = const_cast<QWidget&>(root).window();
    // Focus moves only within the active window.
    ActiveWindow active(*top);
    const auto activate = [&active] { active.make(); };
    activate();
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
        const ScrolledAsTabShows inView(controlOf(*widget));
        QCoreApplication::processEvents();
        // The events just run may have scrolled it out of sight (a history settling on its latest entry
        // once the window system has placed the window): with no pixels on screen both pictures would
        // be empty, and alike.
        if (held.isNull() || !takesTab(*widget)) {
            continue;
        }
        // Taking the focus may move the control to where it shows (a page scrolls it clear of an edge
        // fade): both pictures are taken there, as the user sees it once the keys reached it.
        activate();
        widget->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        if (held.isNull()) {
            continue;
        }
        widget->clearFocus();
        QCoreApplication::processEvents();
        if (held.isNull() || !takesTab(*widget)) {
            continue;
        }
        // A look that eases in eases out again: the unfocused picture waits until it has settled.
        QImage settled = pixelsAround(*widget);
        spinUntil(
            [&] {
                const QWidget* const shown = held.data();
                if (shown == nullptr) {
                    return true;
                }
                QImage now = pixelsAround(*shown);
                const bool still = now == settled;
                settled = std::move(now);
                return still;
            },
            kFocusLookDeadlineMs);
        if (held.isNull() || !takesTab(*widget)) {
            continue;
        }
        const Placement placed = placementOf(*widget);
        const QImage unfocusedPicture = pixelsAround(*widget);
        activate();
        widget->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        if (held.isNull()) {
            continue;
        }
        const bool tookFocus = widget->hasFocus();
        std::optional<FocusLook> look;
        if (tookFocus && placementOf(*widget) == placed) {
            // A control may ease its focused look in (a button its view reveals as the focus reaches
            // it): the look is given until it shows, or the deadline says it never will.
            FocusLook seen;
            spinUntil(
                [&] {
                    QWidget* const shown = held.data();
                    if (shown == nullptr || !shown->hasFocus() || placementOf(*shown) != placed) {
                        return true;
                    }
                    seen = FocusLook::measure(unfocusedPicture, pixelsAround(*shown), markedSize(*shown));
                    return seen.isEnough();
                },
                kFocusLookDeadlineMs);
            if (held.isNull()) {
                continue;
            }
            if (placementOf(*widget) == placed) {
                look = seen;
            }
        }
        widget->clearFocus();
        if (!tookFocus) {
            faults.append(
                {WidgetFault::pathOf(*widget, root), QStringLiteral("does not take the focus"), widget});
            continue;
        }
        if (look && look->changed == 0) {
            faults.append({WidgetFault::pathOf(*widget, root),
                           QStringLiteral("shows no focus (its pixels are the same focused and not)"),
                           widget});
        } else if (look && !look->isEnough()) {
            faults.append({WidgetFault::pathOf(*widget, root),
                           QStringLiteral("shows too little focus: ") + look->describe(), widget});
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
