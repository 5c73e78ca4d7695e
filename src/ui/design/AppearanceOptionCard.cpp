#include "ui/design/AppearanceOptionCard.h"

#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RoundedBox.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace corvel {

namespace {

// A selected card's border is the ring's colour: its ring goes around it, where it shows.
void placeRing(QWidget* card, qreal radius, bool selected) {
    KeyboardFocusRing::attach(card, radius,
                              selected ? KeyboardFocusRing::Placement::outside
                                       : KeyboardFocusRing::Placement::inside);
}

} // namespace

AppearanceOptionCard::AppearanceOptionCard(AppAppearance appearance, bool isSelected, Size size,
                                           const UserDefaults& defaults, QWidget* parent)
    : QAbstractButton(parent)
    , appearance_(appearance)
    , selected_(isSelected)
    , size_(size)
    , defaults_(defaults) {
    // The cards of one parent are one choice: radio buttons to assistive technologies, one Tab stop,
    // the arrows moving between them.
    setCheckable(true);
    setAutoExclusive(true);
    setChecked(selected_);
    // A screen reader's toggle action sets the checked state itself: that chooses the look as a click
    // does, and the checked state keeps showing the caller's selection.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked == selected_) {
            return;
        }
        // Another card was checked and took the check from this one: the caller moves the selection.
        if (!checked && checkedSibling() != nullptr) {
            return;
        }
        const QPointer<AppearanceOptionCard> guard(this);
        if (checked) {
            click();
        }
        if (guard != nullptr) {
            showSelection();
        }
    });
    setFont(nameFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    placeRing(this, measures(size_).cardRadius, selected_);
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    retranslate();
}

AppearanceOptionCard::Measures AppearanceOptionCard::measures(Size size) {
    if (size == Size::compact) {
        return {5, 7, 8, 8, 38, 24, 4, CorvelTextRole::footnote, CorvelTextRole::badge};
    }
    return {8, 10, 12, 10, 56, 36, 6, CorvelTextRole::meta, CorvelTextRole::name};
}

void AppearanceOptionCard::setSelected(bool selected) {
    selected_ = selected;
    placeRing(this, measures(size_).cardRadius, selected_);
    showSelection();
    setFont(nameFont());
    updateGeometry();
    update();
}

// A click runs the caller's action only; the selection comes back from the caller.
void AppearanceOptionCard::nextCheckState() {}

QList<AppearanceOptionCard*> AppearanceOptionCard::siblings() const {
    QList<AppearanceOptionCard*> cards;
    if (const QWidget* const parent = parentWidget(); parent != nullptr) {
        // The group the buttons' own exclusivity keeps: every card under the same parent.
        cards = parent->findChildren<AppearanceOptionCard*>();
        cards.removeAll(this);
    }
    return cards;
}

AppearanceOptionCard* AppearanceOptionCard::checkedSibling() const {
    for (AppearanceOptionCard* const card : siblings()) {
        if (card->isChecked()) {
            return card;
        }
    }
    return nullptr;
}

// Checks the selected card of the group; the exclusivity unchecks the others. When the caller selected
// none, this card is unchecked, which the exclusivity alone never does to the one checked card.
void AppearanceOptionCard::showSelection() {
    if (selected_) {
        setChecked(true);
        return;
    }
    for (AppearanceOptionCard* const card : siblings()) {
        if (card->selected_) {
            card->setChecked(true);
            return;
        }
    }
    setAutoExclusive(false);
    setChecked(false);
    setAutoExclusive(true);
}

QFont AppearanceOptionCard::nameFont() const {
    const Measures sized = measures(size_);
    return textRoleFont(selected_ ? sized.selectedNameRole : sized.nameRole);
}

void AppearanceOptionCard::retranslate() {
    setText(displayName(appearance_, defaults_));
    setAccessibleName(text());
    updateGeometry();
    update();
}

QColor AppearanceOptionCard::fillColor() const {
    return selected_ ? CorvelTheme::color(CorvelTheme::Role::accent, palette(), 0.08)
                     : CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette());
}

QColor AppearanceOptionCard::borderColor() const {
    return CorvelTheme::color(selected_ ? CorvelTheme::Role::accent : CorvelTheme::Role::border, palette());
}

QColor AppearanceOptionCard::nameColor() const {
    return CorvelTheme::color(selected_ ? CorvelTheme::Role::text : CorvelTheme::Role::textMuted, palette());
}

QRectF AppearanceOptionCard::swatchRect() const {
    const Measures m = measures(size_);
    const int contentHeight = m.swatchHeight + m.spacing + fontMetrics().height();
    const qreal top = (height() - contentHeight) / 2.0;
    return {(width() - m.swatchWidth) / 2.0, top, static_cast<qreal>(m.swatchWidth),
            static_cast<qreal>(m.swatchHeight)};
}

QSize AppearanceOptionCard::sizeHint() const {
    const Measures m = measures(size_);
    const int contentWidth =
        qMax(m.swatchWidth, static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))));
    const int contentHeight = m.swatchHeight + m.spacing + fontMetrics().height();
    return {contentWidth + 2 * m.horizontalPadding, contentHeight + 2 * m.verticalPadding};
}

void AppearanceOptionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Measures m = measures(size_);
    RoundedBox{rect(), m.cardRadius, fillColor(), borderColor(), borderWidth()}.paint(painter);

    // The swatch: white unless dark, then black unless light, sharing the width, clipped to its shape.
    const QRectF swatch = swatchRect();
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(swatch, m.swatchRadius, m.swatchRadius);
    painter.setClipPath(clip);
    const bool showsWhite = appearance_ != AppAppearance::dark;
    const bool showsBlack = appearance_ != AppAppearance::light;
    const qreal part = swatch.width() / ((showsWhite ? 1 : 0) + (showsBlack ? 1 : 0));
    qreal x = swatch.x();
    if (showsWhite) {
        painter.fillRect(QRectF(x, swatch.y(), part, swatch.height()), Qt::white);
        x += part;
    }
    if (showsBlack) {
        painter.fillRect(QRectF(x, swatch.y(), part, swatch.height()), Qt::black);
    }
    painter.restore();
    RoundedBox{swatch, m.swatchRadius, Qt::transparent,
               CorvelTheme::color(CorvelTheme::Role::border, palette()), 1}
        .paint(painter);

    painter.setPen(nameColor());
    painter.setFont(font());
    const QRectF name(m.horizontalPadding, swatch.bottom() + m.spacing, width() - 2.0 * m.horizontalPadding,
                      fontMetrics().height());
    painter.drawText(name, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, name.width()));
}

} // namespace corvel
