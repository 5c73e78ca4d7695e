#pragma once

#include "notices/SidebarUpdateRowContent.h"

#include <QAbstractButton>

namespace corvel {

class DesktopReduceMotion;
class EasedProgress;
class UserDefaults;

// The sidebar's update row: "update required" or "update available", with the version when known.
// Disabled (dimmed, and its hint says why) while no update check may start. Its tint deepens under
// the pointer, easing in and out over 0.12 s (at once under reduced motion), and in full while it
// has the keyboard focus. Main thread.
class MeetingNotesUpdateAvailableRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 40;

    explicit MeetingNotesUpdateAvailableRow(const UserDefaults& defaults, QWidget* parent = nullptr);

    void setContent(const SidebarUpdateRowContent& content, bool isEnabled);
    // Whether the desktop asks for less motion; not owned, may be null (full motion).
    void setMotion(const DesktopReduceMotion* motion) { motion_ = motion; }
    // The accent tint's alpha now: 0.1 at rest, 0.16 hovered or focused while enabled.
    qreal tintAlpha() const;
    bool isEasing() const;
    QString title() const;
    QString versionLine() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A row hidden under the pointer gets no leave event; it comes back at rest.
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(bool hovered, bool eases);

    const UserDefaults& defaults_;
    const DesktopReduceMotion* motion_ = nullptr;
    EasedProgress* hover_;
    SidebarUpdateRowContent content_;
};

} // namespace corvel
