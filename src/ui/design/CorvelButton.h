#pragma once

#include "ui/design/CorvelButtonVariant.h"

#include <QAbstractButton>
#include <QColor>

namespace corvel {

class PressAnimation;

// The ordinary rounded button in four variants, regular or compact: one line of Inter Medium, a fill
// and border by variant, pressed and disabled state, shrinking slightly while pressed. It has no hover
// colours; the pointing hand is its hover feedback. Main thread.
class CorvelButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CorvelButton(const QString& text, CorvelButtonVariant variant = CorvelButtonVariant::secondary,
                          bool compact = false, QWidget* parent = nullptr);

    CorvelButtonVariant variant() const { return variant_; }
    void setVariant(CorvelButtonVariant variant);
    bool isCompact() const { return compact_; }
    void setCompact(bool compact);

    // A symbol drawn after the label, 4 points apart (the outward arrow of external links).
    void setTrailingSymbol(const QString& symbolName);

    QColor fillColor() const;
    QColor borderColor() const;
    QColor labelColor() const;
    qreal pressScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    int padding() const { return compact_ ? 9 : 12; }
    int minimumHeight() const { return compact_ ? 28 : 32; }

    qreal trailingWidth() const;

    CorvelButtonVariant variant_;
    QString trailingSymbol_;
    bool compact_;
    PressAnimation* press_;
};

} // namespace corvel
