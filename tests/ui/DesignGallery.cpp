#include "DesignGallery.h"

#include "ui/design/AppearanceOptionCard.h"
#include "ui/design/CorvelBodyText.h"
#include "ui/design/CorvelBrandLockup.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelReadingColumnTextView.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/CorvelSectionLabel.h"
#include "ui/design/CorvelStatusPill.h"
#include "ui/design/CorvelTextField.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/GoogleLogo.h"
#include "ui/design/LegalConsentSentence.h"
#include "ui/design/LegalLinksView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace corvel::test {

DesignGallery::DesignGallery(const UserDefaults& defaults, ExternalURLOpener& opener, QWidget* parent)
    : QWidget(parent) {
    corvelWindowSurface(this, CorvelTheme::Role::canvas);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    column->addWidget(new CorvelBrandLockup(28, defaults));
    auto* title = new QLabel(QStringLiteral("Design gallery"));
    corvelText(title, CorvelTextRole::pageTitle);
    column->addWidget(title);
    column->addWidget(
        new CorvelSectionLabel(QStringLiteral("Buttons"),
                               new CorvelButton(QStringLiteral("Action"), CorvelButtonVariant::ghost, true)));

    auto* buttons = new QHBoxLayout;
    primary_ = new CorvelButton(QStringLiteral("Primary"), CorvelButtonVariant::primary);
    buttons->addWidget(primary_);
    buttons->addWidget(new CorvelButton(QStringLiteral("Secondary"), CorvelButtonVariant::secondary));
    buttons->addWidget(new CorvelButton(QStringLiteral("Ghost"), CorvelButtonVariant::ghost));
    buttons->addWidget(new CorvelButton(QStringLiteral("Delete"), CorvelButtonVariant::danger));
    auto* disabled = new CorvelButton(QStringLiteral("Disabled"), CorvelButtonVariant::primary, true);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    auto* selected = new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("xmark")));
    selected->setSelected(true);
    buttons->addWidget(selected);
    buttons->addWidget(new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("ellipsis"))));
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* pills = new QHBoxLayout;
    pills->addWidget(new CorvelPillButton(QStringLiteral("Continue"), CorvelPillButton::Variant::primary));
    pills->addWidget(
        new CorvelPillButton(QStringLiteral("Continue with Google"), CorvelPillButton::Variant::secondary));
    column->addLayout(pills);

    auto* fields = new QHBoxLayout;
    auto* regular = new CorvelTextField(CorvelTextField::Size::regular);
    regular->lineEdit()->setPlaceholderText(QStringLiteral("Search"));
    fields->addWidget(regular);
    auto* large = new CorvelTextField(CorvelTextField::Size::large);
    large->lineEdit()->setText(QStringLiteral("name@example.com"));
    fields->addWidget(large);
    column->addLayout(fields);

    auto* statuses = new QHBoxLayout;
    statuses->addWidget(new CorvelStatusPill(QStringLiteral("Recording"), QStringLiteral("record.circle"),
                                             CorvelTheme::Role::error));
    statuses->addWidget(new CorvelStatusPill(QStringLiteral("Quota"), QString(), CorvelTheme::Role::warning));
    statuses->addWidget(new CorvelStatusPill(QStringLiteral("Synced"), QStringLiteral("checkmark.circle"),
                                             CorvelTheme::Role::success));
    statuses->addWidget(new GoogleLogo(16));
    statuses->addStretch(1);
    column->addLayout(statuses);

    auto* icons = new QGridLayout;
    int index = 0;
    for (const CorvelProductIconName name : allProductIconNames()) {
        icons->addWidget(new CorvelProductIcon(name, 20, CorvelTheme::Role::text), index / 14, index % 14);
        ++index;
    }
    column->addLayout(icons);

    auto* cards = new QHBoxLayout;
    for (const AppAppearance appearance : allAppAppearances()) {
        cards->addWidget(new AppearanceOptionCard(appearance, appearance == AppAppearance::system,
                                                  AppearanceOptionCard::Size::regular, defaults));
    }
    auto* card = new CorvelCard(12, CorvelTheme::Role::surfaceRaised, 10);
    card->setContent(
        new CorvelBodyText(QStringLiteral("Body text wraps with four points between its lines, in the "
                                          "body colour, inside a raised card.")));
    cards->addWidget(card, 1);
    column->addLayout(cards);

    auto* reading = new CorvelReadingColumnTextView;
    reading->setPlainText(
        QStringLiteral("A reading column keeps its lines at most 720 wide.\n").repeated(30));
    reading->setMinimumHeight(90);
    corvelScrollEdgeFades(reading, CorvelTheme::Role::canvas);
    column->addWidget(reading);
    column->addWidget(new LegalLinksView(CorvelTypography::text(12, QFont::Normal), false, opener, defaults));
    column->addWidget(new LegalConsentSentence(opener, defaults));
    resize(820, 760);
}

QPoint DesignGallery::primaryFillPoint() const {
    return primary_->mapTo(this, QPoint(4, primary_->height() / 2));
}

} // namespace corvel::test
