/*
 * Sizes and paints a small badge without a layout. The label's text determines sizeHint,
 * retranslate sets that text and positions the label by hand, and paintEvent draws the box and the
 * icon to its left. All three use the same padding and icon constants, so a change to the
 * arrangement has to be made in each of them.
 */
#include "ui/menubar/MeetingPromptBrandMark.h"

#include "foundation/LocalizationSupport.h"
#include "notices/AppIconStyle.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 6;
constexpr int kSpacing = 6;
constexpr qreal kRadius = 8;

} // namespace

MeetingPromptBrandMark::MeetingPromptBrandMark(QIcon icon, const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , icon_(std::move(icon))
    , defaults_(defaults)
    , name_(corvelLabel(QString(), CorvelTextRole::badge, this, {.color = Role::textMuted})) {
    CorvelAccessibility::hide(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    retranslate();
}

QIcon MeetingPromptBrandMark::resolvedIcon(const QString& applicationID) {
    if (!applicationID.isEmpty()) {
        // The qualifier matters: inside a QWidget subclass a bare windowIcon would find the
        // inherited member function, not the one in the namespace.
        QIcon bundled = corvel::windowIcon(applicationID);
        if (!bundled.isNull()) {
            return bundled;
        }
    }
    return QGuiApplication::windowIcon();
}

void MeetingPromptBrandMark::retranslate() {
    name_->setText(LocalizationSupport::localizedString(QStringLiteral("Corvel"), defaults_));
    // No layout resizes the label, so it must take its new size before its height is used for
    // centring below.
    name_->adjustSize();
    updateGeometry();
    const QSize hint = sizeHint();
    name_->move(kHorizontalPadding + kIconSize + kSpacing, (hint.height() - name_->height()) / 2);
}

QSize MeetingPromptBrandMark::sizeHint() const {
    const QSize text = name_->sizeHint();
    // A text of 50 by 14 gives 8 * 2 + 16 + 6 + 50 = 88 wide and 6 * 2 + max(16, 14) = 28 high.
    return {kHorizontalPadding * 2 + kIconSize + kSpacing + text.width(),
            kVerticalPadding * 2 + std::max(kIconSize, text.height())};
}

void MeetingPromptBrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    RoundedBox{QRectF(rect()), kRadius, CorvelTheme::color(Role::muted, palette()),
               CorvelTheme::color(Role::border, palette()), 1}
        .paint(painter);
    const QRect iconBox(kHorizontalPadding, (height() - kIconSize) / 2, kIconSize, kIconSize);
    if (icon_.isNull()) {
        // The symbol is 12 pixels square, centred in the 16 pixel icon box with 2 pixels free on
        // each side. Converting to QRectF first avoids the integer rounding of QRect::center().
        const QRectF symbol(QRectF(iconBox).center() - QPointF(6, 6), QSizeF(12, 12));
        SymbolImage::paint(painter, symbol, QStringLiteral("waveform"),
                           CorvelTheme::color(Role::textMuted, palette()));
        return;
    }
    icon_.paint(&painter, iconBox, Qt::AlignCenter);
}

} // namespace corvel
