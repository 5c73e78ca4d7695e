/*
 * Builds one gallery card from a template and paints its background and icon by hand. The
 * constructor reads the template once, lays out the texts, scope line and button as child widgets,
 * and keeps the few values that painting and the accessors need. paintEvent then draws the card
 * surface and the tinted symbol, at the place the layout gave to an empty tile widget. No method
 * changes a card after construction, so going from Add to Added takes a new card.
 */
#include "ui/assistant/NuvraSkillTemplateCard.h"

#include "assistant/NuvraContextScope.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/assistant/AssistantSkillColors.h"
#include "ui/assistant/AssistantToneLabel.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvel {

namespace {

// Side of the icon tile. paintEvent insets the symbol by 8 on each side, which leaves 32 - 16 = 16
// for the symbol itself.
constexpr int kTile = 32;

} // namespace

NuvraSkillTemplateCard::NuvraSkillTemplateCard(const NuvraSkillTemplate& skillTemplate, bool isInstalled,
                                               std::function<void()> onAdd,
                                               const AssistantPanelServices& services, QWidget* parent)
    : QWidget(parent)
    , templateID_(skillTemplate.id)
    , color_(skillTemplate.draft.color)
    , installed_(isInstalled)
    , systemImage_(skillTemplate.draft.systemImage) {
    setObjectName(QStringLiteral("NuvraSkillTemplateCard"));
    setMinimumHeight(kMinimumHeight);
    setAccessibleName(skillTemplate.draft.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    // This widget only reserves space in the layout. It is a direct child of the card, so its
    // geometry is already in the coordinates paintEvent draws in.
    iconTile_ = new QWidget(this);
    iconTile_->setFixedSize(kTile, kTile);
    top->addWidget(iconTile_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        corvelLabel(skillTemplate.draft.title, CorvelTextRole::name, this, {.inheritColor = true}));
    auto* subtitle = new AssistantToneLabel(skillTemplate.draft.subtitle, CorvelTheme::Role::textMuted,
                                            textRoleFont(CorvelTextRole::footnote), this);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    top->addLayout(texts, 1);
    layout->addLayout(top);
    // Takes up spare height, so the scope and button row stays at the bottom edge when the card is
    // taller than its content.
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout;
    const bool currentTopic = skillTemplate.draft.contextScope == NuvraContextScope::CurrentTopic;
    bottom->addWidget(
        new CorvelSymbolView(currentTopic ? QStringLiteral("text.bubble") : QStringLiteral("doc.text"), 10,
                             CorvelTheme::Role::textMuted, this));
    auto* scope =
        new AssistantToneLabel(displayName(skillTemplate.draft.contextScope, *services.defaults),
                               CorvelTheme::Role::textMuted, textRoleFont(CorvelTextRole::fine), this);
    bottom->addWidget(scope);
    bottom->addStretch(1);
    const QString label = services.text(isInstalled ? "nuvra_gallery_added" : "nuvra_gallery_add");
    const CorvelButtonVariant variant =
        isInstalled ? CorvelButtonVariant::secondary : CorvelButtonVariant::primary;
    auto* button = new CorvelButton(label, variant);
    button->setParent(this);
    button->setObjectName(QStringLiteral("NuvraSkillTemplateAddButton"));
    // Adds the title so that a screen reader can tell the buttons of several cards apart: text
    // "Add" and title "Recap" give "Add: Recap".
    button->setAccessibleName(button->text() + QStringLiteral(": ") + skillTemplate.draft.title);
    button->setEnabled(!isInstalled);
    // An installed card never calls onAdd, so it may be empty there. Otherwise it must be
    // callable, because a click invokes it unchecked.
    if (!isInstalled) {
        connect(button, &CorvelButton::clicked, this, [onAdd = std::move(onAdd)] { onAdd(); });
    }
    button_ = button;
    bottom->addWidget(button);
    layout->addLayout(bottom);
}

void NuvraSkillTemplateCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette()));
    QColor edge = CorvelTheme::color(CorvelTheme::Role::textMuted, palette());
    edge.setAlphaF(0.16F);
    painter.setPen(QPen(edge, 1));
    // A pen of width 1 is centred on the path. With the half-pixel inset, a card 200 wide has its
    // outline between 0.5 and 199.5, so the stroke is not cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QColor tint = AssistantSkillColors::color(color_, palette());
    QColor tile = tint;
    tile.setAlphaF(0.12F);
    const QRectF tileRect(iconTile_->geometry());
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(tileRect, 8, 8);
    SymbolImage::paint(painter, tileRect.adjusted(8, 8, -8, -8), systemImage_, tint);
}

} // namespace corvel
