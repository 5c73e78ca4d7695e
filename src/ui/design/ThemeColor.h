#pragma once

#include "ui/design/CorvelTheme.h"

#include <QColor>
#include <QPalette>

#include <optional>

namespace corvel {

// A colour a view is given: a colour role (with an opacity), resolved against the view's palette when
// it paints, or a fixed colour that is the same in both looks.
class ThemeColor {
public:
    ThemeColor(CorvelTheme::Role role, qreal opacity = 1.0) // NOLINT(google-explicit-constructor)
        : role_(role)
        , opacity_(opacity) {}
    ThemeColor(QColor fixed) // NOLINT(google-explicit-constructor)
        : fixed_(fixed) {}
    ThemeColor(Qt::GlobalColor fixed) // NOLINT(google-explicit-constructor)
        : fixed_(QColor(fixed)) {}

    QColor resolve(const QPalette& palette) const {
        return fixed_ ? *fixed_ : CorvelTheme::color(role_, palette, opacity_);
    }
    // The same colour with its alpha multiplied by `opacity`.
    ThemeColor withOpacity(qreal opacity) const {
        if (fixed_) {
            QColor faded = *fixed_;
            faded.setAlphaF(static_cast<float>(faded.alphaF() * opacity));
            return {faded};
        }
        return {role_, opacity_ * opacity};
    }

    bool operator==(const ThemeColor& other) const = default;

private:
    std::optional<QColor> fixed_;
    CorvelTheme::Role role_ = CorvelTheme::Role::text;
    qreal opacity_ = 1.0;
};

} // namespace corvel
