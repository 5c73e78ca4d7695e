/*
 * Paints a sign-in pill in layers: the base button draws itself with its centred title, then a
 * mark goes left of that title and a badge over the top right corner. One size lookup per method
 * decides both the extra width in the size hint and whether a mark is painted, so layout and
 * painting agree.
 */
#include "ui/onboarding/AuthMethodButton.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/GoogleLogo.h"
#include "ui/design/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvel {

AuthMethodButton::AuthMethodButton(SignInMethod method, QWidget* parent)
    : CorvelPillButton(QString(), Variant::secondary, parent)
    , method_(method) {
    setObjectName(QStringLiteral("authMethodButton-") + signInMethodRawValue(method));
}

void AuthMethodButton::setLastUsedText(const QString& text) {
    lastUsed_ = text;
    setAccessibleDescription(text);
    // A repaint is enough, since the badge lies over the button and does not count in the size
    // hint.
    update();
}

// Zero stands for no mark, and callers test for it before they reserve or paint anything.
qreal AuthMethodButton::iconSize() const {
    switch (method_) {
    case SignInMethod::google:
        return 16;
    case SignInMethod::email:
        return 14;
    case SignInMethod::apple:
        break;
    }
    return 0;
}

QSize AuthMethodButton::sizeHint() const {
    QSize size = CorvelPillButton::sizeHint();
    if (iconSize() > 0) {
        // Google adds 16 + 9 = 25 to the width and e-mail 14 + 9 = 23.
        size.rwidth() += static_cast<int>(std::ceil(iconSize())) + kIconSpacing;
    }
    return size;
}

void AuthMethodButton::paintEvent(QPaintEvent* event) {
    CorvelPillButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal icon = iconSize();
    if (icon > 0) {
        // The base centres the title; the mark goes before it.
        const qreal titleWidth = QFontMetricsF(font()).horizontalAdvance(text());
        // With a width of 200 and a title of 80, the title starts at 60 and the Google mark at 60
        // - 9 - 16 = 35.
        const qreal left = (width() - titleWidth) / 2.0 - kIconSpacing - icon;
        const QRectF square(left, (height() - icon) / 2.0, icon, icon);
        if (method_ == SignInMethod::google) {
            GoogleLogo::paint(painter, square);
        } else {
            SymbolImage::paint(painter, square, QStringLiteral("envelope"), labelColor());
        }
    }
    if (!lastUsed_.isEmpty()) {
        const QFont badgeFont = textRoleFont(CorvelTextRole::badge);
        const qreal badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(lastUsed_) + 2 * kBadgeInset;
        // The insets are part of the width: a text of 40 gives a badge of 58, which ends one unit
        // inside the right edge.
        const QRectF badge(width() - badgeWidth - 1, 0, badgeWidth, kBadgeHeight);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
        painter.fillPath(capsule, CorvelTheme::color(CorvelTheme::Role::accent, palette()));
        painter.setFont(badgeFont);
        painter.setPen(CorvelTheme::color(CorvelTheme::Role::accentForeground, palette()));
        painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, lastUsed_);
    }
}

} // namespace corvel
