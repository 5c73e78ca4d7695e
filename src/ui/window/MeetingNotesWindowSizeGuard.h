#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace corvel {

class ApplicationActivitySource;

// Keeps the notes window at least at its minimum content size: sets the window's minimum size and
// grows a window that is already smaller, keeping its horizontal centre and its top edge, moved back
// inside the screen's available area where it fits (on X11; a Wayland compositor places windows
// itself, so there the window only grows). Applied when the window is first shown and each time the
// app becomes active again. The window manager draws the title bar, so no button inset is needed.
// Main thread.
class MeetingNotesWindowSizeGuard : public QObject {
    Q_OBJECT

public:
    // Watches `view`'s top-level window (found again whenever the view is shown).
    MeetingNotesWindowSizeGuard(QWidget& view, QSize minimumContentSize, ApplicationActivitySource* activity,
                                QObject* parent = nullptr);

    // The client rectangle a window with client rectangle `client` and frame margins `frame` should
    // take, or nothing when it is large enough. The frame grows about the old frame's horizontal
    // centre with its top kept; where `available` is wide (high) enough for the new frame, the frame
    // is moved inside it in that dimension. Pure.
    static std::optional<QRect> grownGeometry(const QRect& client, const QMargins& frame, QSize minimum,
                                              const std::optional<QRect>& available);

    // Applies the minimum to the view's window now.
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* window);

    QWidget& view_;
    QSize minimum_;
    QPointer<QWidget> window_;
};

} // namespace corvel
