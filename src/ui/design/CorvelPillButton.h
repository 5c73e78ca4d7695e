#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

#include <cstdint>

namespace corvel {

class EasedProgress;
class PressAnimation;

// The large full-width capsule button (sign-in form): fill and border ease towards their hover and
// press colours, and it shrinks slightly while pressed. Main thread.
class CorvelPillButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Variant : std::uint8_t { primary, secondary };

    explicit CorvelPillButton(const QString& text, Variant variant = Variant::primary,
                              QWidget* parent = nullptr);

    Variant variant() const { return variant_; }
    bool isHovering() const { return hovering_; }

    QColor fillColor() const;
    QColor borderColor() const;
    QColor labelColor() const;
    qreal pressScale() const;
    // The eased moves of the hover state and of the active state (hovered or pressed) that the
    // colours follow.
    QVariantAnimation* hoverAnimation();
    QVariantAnimation* activeAnimation();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    bool isActive() const { return isDown() || hovering_; }
    void followState();

    Variant variant_;
    bool hovering_ = false;
    PressAnimation* press_;
    EasedProgress* hover_;
    EasedProgress* active_;
};

} // namespace corvel
