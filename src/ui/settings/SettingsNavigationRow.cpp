/*
 * Draws a clickable settings category row by hand: a rounded fill, a symbol and a title. Selection
 * comes from outside through setSelected and hover from the enter and leave events; both only
 * store a flag and ask for a repaint, and paintEvent reads the flags to pick fill, symbol colour
 * and font. The size hint and the painting use the same inset and column constants, so they have
 * to change together.
 */
#include "ui/settings/SettingsNavigationRow.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"
#include "ui/shared/SettingsCategorySymbol.h"

#include <QFontMetrics>
#include <QPainter>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

constexpr int kInset = 10;
constexpr int kSymbolColumn = 18;
constexpr int kSymbolSize = 13;
constexpr int kSpacing = 10;
constexpr qreal kRadius = 8;

QFont titleFont(bool selected) {
    return textRoleFont(selected ? CorvelTextRole::control : CorvelTextRole::title);
}

} // namespace

SettingsNavigationRow::SettingsNavigationRow(SettingsCategory category, QWidget* parent)
    : QAbstractButton(parent)
    , category_(category) {
    setObjectName(QStringLiteral("SettingsNavigationRow"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    // A click does not change the row's look by itself; the selected state changes only through
    // setSelected.
    setCheckable(false);
    ClickableCursor::install(this);
    KeyboardFocusRing::attach(this, kRadius);
    CorvelAccessibility::makeTab(this);
}

void SettingsNavigationRow::setSelected(bool selected) {
    // Setting the same state again stops here, without another accessibility update or repaint.
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    CorvelAccessibility::setSelected(this, selected);
    updateGeometry();
    update();
}

QSize SettingsNavigationRow::sizeHint() const {
    // Measured in the selected font whatever the current state, so selecting a row does not change
    // its hint. A title 100 wide gives 10 * 2 + 18 + 10 + 100 = 148.
    const QFontMetrics metrics(titleFont(true));
    return {kInset * 2 + kSymbolColumn + kSpacing + metrics.horizontalAdvance(text()), kHeight};
}

QSize SettingsNavigationRow::minimumSizeHint() const {
    return sizeHint();
}

void SettingsNavigationRow::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsNavigationRow::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SettingsNavigationRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    if (selected_ || hovered_) {
        // Selection wins over hover, so a selected row keeps its fill under the pointer.
        const Role fill = selected_ ? Role::sidebarRowActive : Role::sidebarRowHover;
        RoundedBox{QRectF(rect()), kRadius, CorvelTheme::color(fill, colors), Qt::transparent, 0}.paint(
            painter);
    }
    // Centred in its column: the left edge is 10 + (18 - 13) / 2.0 = 12.5, and dividing by 2.0
    // keeps the half.
    const QRectF symbol(kInset + (kSymbolColumn - kSymbolSize) / 2.0, (height() - kSymbolSize) / 2.0,
                        kSymbolSize, kSymbolSize);
    SymbolImage::paint(painter, symbol, settingsCategorySymbolName(category_),
                       CorvelTheme::color(selected_ ? Role::accent : Role::sidebarMuted, colors));
    painter.setFont(titleFont(selected_));
    painter.setPen(CorvelTheme::color(Role::sidebarText, colors));
    // The title starts at 10 + 18 + 10 = 38 and stops one inset before the right edge, so a row
    // 148 wide leaves it 100.
    const int textLeft = kInset + kSymbolColumn + kSpacing;
    painter.drawText(QRect(textLeft, 0, width() - textLeft - kInset, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace corvel
