#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace corvel {

class ControlColourEasing;
class DesktopReduceMotion;

// The back button of the note pages and the sign-in form: a left chevron, and the title after it when
// one is given, in the muted text colour that turns to the text colour with a soft background under
// the pointer, easing out over 0.12 s (at once under reduced motion). At least 32 x 32; with a title it grows
// to fit, 10 points in from each side. Its spoken name and tooltip are `accessibilityLabel`. Reached with Tab
// (an accent ring shows the focus) and pressed with Space; it has no shortcut of its own. Main thread.
class MeetingNotesBackButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kMinimumSide = 32;
    static constexpr int kTitlePadding = 10;
    static constexpr int kSpacing = 6;
    static constexpr qreal kChevronSize = 12;

    // An empty `title` draws the chevron alone.
    MeetingNotesBackButton(const QString& title, const QString& accessibilityLabel,
                           QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    void setAccessibilityLabel(const QString& label);
    // Whether the desktop asks for less motion; not owned, may be null (the hover look changes at once).
    void setMotion(const DesktopReduceMotion* motion);

    bool isHovered() const { return hovered_; }
    QColor foregroundColor() const;
    // Transparent while the pointer is elsewhere.
    QColor backgroundColor() const;
    bool isEasing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A button hidden under the pointer gets no leave event; it comes back without the hover look.
    void hideEvent(QHideEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    QFont titleFont() const;
    qreal chevronSide() const;

    void setHovered(bool hovered);

    bool hovered_ = false;
    ControlColourEasing* hover_;
};

} // namespace corvel
