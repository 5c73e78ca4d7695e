#pragma once

#include "ui/design/CorvelButtonVariant.h"
#include "ui/design/CorvelProductIconName.h"

#include <QAbstractButton>
#include <QColor>

#include <variant>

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
    // An icon `side` points square drawn before the label, 7 points apart, in the label's colour; the
    // label beside it still names the button. A symbol or a product icon; none by default.
    using LeadingIcon = std::variant<std::monostate, QString, CorvelProductIconName>;
    void setLeadingSymbol(const QString& symbolName, qreal side);
    void setLeadingProductIcon(CorvelProductIconName name, qreal side);
    void clearLeadingIcon();
    bool hasLeadingIcon() const { return !std::holds_alternative<std::monostate>(leading_); }
    const LeadingIcon& leadingIcon() const { return leading_; }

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
    qreal leadingWidth() const;
    void setLeading(LeadingIcon icon, qreal side);

    CorvelButtonVariant variant_;
    QString trailingSymbol_;
    LeadingIcon leading_;
    qreal leadingSide_ = 0;
    bool compact_;
    PressAnimation* press_;
};

} // namespace corvel
