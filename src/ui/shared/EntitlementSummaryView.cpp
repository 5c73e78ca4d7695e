/*
 * Shows the plan, its usage meters and the assistant's message count on one card. build() creates
 * the widgets once with empty texts, and refresh() then asks the presenter for a new presentation,
 * writes it into them and hides what does not apply. A refresh comes from the constructor,
 * setEntitlement(), a change of app language and each show event. Between these nothing is
 * updated, so the relative reset times stand still while the view simply stays open. The
 * accessible names are composed in refresh() too, and must change along with the visible texts.
 */
#include "ui/shared/EntitlementSummaryView.h"

#include "foundation/AppTelemetry.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "platform/ExternalURLOpener.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelLinkButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/shared/UsageBar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;
using Tone = EntitlementSummaryPresenter::Tone;

constexpr int kCardInset = 14;
constexpr qreal kCardRadius = 12;
constexpr int kSectionSpacing = 16;

// The plan's name on a capsule of the accent at low opacity.
class PlanBadgeLabel final : public QLabel {
public:
    explicit PlanBadgeLabel(QWidget* parent)
        : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setFont(textRoleFont(CorvelTextRole::badge));
        // Keeps the text clear of the capsule's edge, which is drawn over the whole widget
        // rectangle.
        setContentsMargins(8, 3, 8, 3);
        ThemeColorBinding::bind(this, {{QPalette::WindowText, Role::accent}});
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF box(rect());
            RoundedBox{box, RoundedBox::capsuleRadius(box), CorvelTheme::color(Role::accent, palette(), 0.12),
                       Qt::transparent, 0}
                .paint(painter);
        }
        QLabel::paintEvent(event);
    }
};

// Dates and times follow the app's language rather than the desktop's. A language that has no code
// falls back to the system locale.
QLocale localeFor(AppLanguage language) {
    if (const std::optional<QString> code = language.languageCode()) {
        return QLocale(*code);
    }
    return QLocale::system();
}

// Joins the parts of a spoken description and drops the empty ones, so a missing reset leaves no
// stray comma: "A", "" and "B" give "A, B".
QString joined(const QStringList& parts) {
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty()) {
            present.append(part);
        }
    }
    return present.join(QStringLiteral(", "));
}

} // namespace

EntitlementSummaryView::EntitlementSummaryView(const APIEntitlement& entitlement,
                                               std::optional<QUrl> upgradeURL, const UserDefaults& defaults,
                                               const AsyncClock& clock, ExternalURLOpener* opener,
                                               QWidget* parent)
    : QWidget(parent)
    , entitlement_(entitlement)
    , upgradeURL_(std::move(upgradeURL))
    , defaults_(defaults)
    , clock_(clock)
    , opener_(opener) {
    setObjectName(QStringLiteral("EntitlementSummaryView"));
    // Must come before both lines below, because refresh() writes to the widgets created here
    // without checking them for null.
    build();
    followAppLanguage(defaults_, this, [this] { refresh(); });
    refresh();
}

CorvelTheme::Role EntitlementSummaryView::transcriptionColor(Tone tone) {
    switch (tone) {
    case Tone::warning:
        return Role::warning;
    case Tone::critical:
        return Role::error;
    case Tone::normal:
        // Normal leaves the switch for the accent colour below. Without a default case, a compiler
        // can point out a tone that is added later and not handled here.
        break;
    }
    return Role::accent;
}

CorvelTheme::Role EntitlementSummaryView::assistantColor(Tone tone) {
    // Differs from the meters in the normal tone alone, where the count stays muted instead of
    // taking the accent.
    return tone == Tone::normal ? Role::textMuted : transcriptionColor(tone);
}

void EntitlementSummaryView::build() {
    auto* card = new CorvelCard(kCardInset, Role::surfaceRaised, kCardRadius, this);
    // Has no parent while it is being filled; the card receives it at the end of this method.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSectionSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    planLabel_ = corvelLabel(QString(), CorvelTextRole::compactControl, content, {.color = Role::textMuted});
    planBadge_ = new PlanBadgeLabel(content);
    upgradeLink_ = new CorvelLinkButton(QString(), content);
    upgradeLink_->setFont(textRoleFont(CorvelTextRole::compactControl));
    ClickableCursor::install(upgradeLink_);
    connect(upgradeLink_, &QAbstractButton::clicked, this, &EntitlementSummaryView::openUpgradePage);
    header->addWidget(planLabel_);
    header->addWidget(planBadge_);
    header->addStretch(1);
    // A stretch can shrink to nothing, so this fixed gap keeps the badge and the link apart in a
    // narrow card.
    header->addSpacing(8);
    header->addWidget(upgradeLink_);
    column->addLayout(header);

    hero_ = new QWidget(content);
    auto* heroColumn = new QVBoxLayout(hero_);
    heroColumn->setContentsMargins(0, 0, 0, 0);
    heroColumn->setSpacing(8);
    heroLimitReached_ =
        corvelLabel(QString(), CorvelTextRole::pageTitle, hero_, {.wrap = true, .color = Role::error});
    // Replaces the font that came with the text role, so it has to follow the label's creation.
    heroLimitReached_->setFont(CorvelTypography::display(24, QFont::DemiBold));
    QFont figureFont = CorvelTypography::display(28, QFont::DemiBold);
    figureFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    heroFigure_ = corvelLabel(QString(), CorvelTextRole::pageTitle, hero_, {.color = Role::text});
    heroFigure_->setFont(figureFont);
    heroCaption_ =
        corvelLabel(QString(), CorvelTextRole::title, hero_, {.wrap = true, .color = Role::textMuted});
    auto* figureRow = new QHBoxLayout;
    figureRow->setSpacing(6);
    // The limit sentence shares this row with the figure and its caption. refresh() shows either
    // the sentence or the other two, and hidden widgets take no room in a layout, so the sentence
    // can use the full width.
    figureRow->addWidget(heroLimitReached_, 1);
    // Figure and caption differ in font size; aligning their baselines makes them read as one
    // line.
    figureRow->addWidget(heroFigure_, 0, Qt::AlignBaseline);
    figureRow->addWidget(heroCaption_, 1, Qt::AlignBaseline);
    heroColumn->addLayout(figureRow);
    heroBar_ = new UsageBar(0, Role::accent, 8, hero_);
    heroColumn->addWidget(heroBar_);
    auto* usedRow = new QHBoxLayout;
    usedRow->setSpacing(8);
    heroUsed_ = corvelLabel(QString(), CorvelTextRole::footnote, hero_, {.color = Role::textMuted});
    heroReset_ =
        corvelLabel(QString(), CorvelTextRole::footnote, hero_, {.wrap = true, .color = Role::textMuted});
    heroReset_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    usedRow->addWidget(heroUsed_);
    usedRow->addSpacing(8);
    // The reset text takes the remaining width and can wrap, while the used amount keeps its own
    // width.
    usedRow->addWidget(heroReset_, 1);
    heroColumn->addLayout(usedRow);
    // Makes the whole meter one accessible element, whose name refresh() composes from the same
    // texts as the labels.
    CorvelAccessibility::makeSingleElement(hero_, QAccessible::StaticText);
    column->addWidget(hero_);

    compact_ = new QWidget(content);
    auto* compactColumn = new QVBoxLayout(compact_);
    compactColumn->setContentsMargins(0, 0, 0, 0);
    compactColumn->setSpacing(6);
    auto* compactRow = new QHBoxLayout;
    compactRow->setSpacing(8);
    compactTitle_ = corvelLabel(QString(), CorvelTextRole::compactControl, compact_, {.color = Role::text});
    compactValue_ =
        corvelLabel(QString(), CorvelTextRole::compactControl, compact_, {.color = Role::textMuted});
    compactRow->addWidget(compactTitle_);
    compactRow->addStretch(1);
    compactRow->addSpacing(8);
    compactRow->addWidget(compactValue_);
    compactColumn->addLayout(compactRow);
    compactBar_ = new UsageBar(0, Role::accent, 4, compact_);
    compactColumn->addWidget(compactBar_);
    compactReset_ =
        corvelLabel(QString(), CorvelTextRole::footnote, compact_, {.wrap = true, .color = Role::textMuted});
    compactColumn->addWidget(compactReset_);
    CorvelAccessibility::makeSingleElement(compact_, QAccessible::StaticText);
    column->addWidget(compact_);

    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    // A plain frame does not fill itself; with this set, the Window colour bound below becomes the
    // line.
    divider->setAutoFillBackground(true);
    ThemeColorBinding::bind(divider, {{QPalette::Window, Role::border}});
    CorvelAccessibility::hide(divider);
    column->addWidget(divider);

    assistant_ = new QWidget(content);
    auto* assistantRow = new QHBoxLayout(assistant_);
    assistantRow->setContentsMargins(0, 0, 0, 0);
    assistantRow->setSpacing(10);
    auto* symbol = new CorvelSymbolView(QStringLiteral("bubble.left.and.text.bubble.right"), 12,
                                        Role::textMuted, assistant_);
    // Decoration: the row's accessible name already says what it is about.
    CorvelAccessibility::hide(symbol);
    assistantTitle_ =
        corvelLabel(QString(), CorvelTextRole::compactControl, assistant_, {.color = Role::text});
    assistantValue_ =
        corvelLabel(QString(), CorvelTextRole::compactControl, assistant_, {.color = Role::textMuted});
    assistantRow->addWidget(symbol);
    assistantRow->addWidget(assistantTitle_);
    assistantRow->addStretch(1);
    assistantRow->addSpacing(8);
    assistantRow->addWidget(assistantValue_);
    CorvelAccessibility::makeSingleElement(assistant_, QAccessible::StaticText);
    column->addWidget(assistant_);

    card->setContent(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

void EntitlementSummaryView::setEntitlement(const APIEntitlement& entitlement,
                                            std::optional<QUrl> upgradeURL) {
    // Both values are stored before the refresh, so that the texts and the visibility of the
    // upgrade link belong to the same entitlement.
    entitlement_ = entitlement;
    upgradeURL_ = std::move(upgradeURL);
    refresh();
}

// Rewrites everything from the stored entitlement, so it can run at any time after build() and as
// often as needed. The clock is read once, which gives both meters the same moment.
void EntitlementSummaryView::refresh() {
    const AppLanguage language = AppLanguage::current(defaults_);
    const EntitlementSummaryPresenter::Inputs inputs{defaults_, clock_.now(), localeFor(language),
                                                     QTimeZone::systemTimeZone()};
    presentation_ = EntitlementSummaryPresenter::present(entitlement_, inputs);
    const auto localized = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };

    planLabel_->setText(localized("account_plan"));
    planBadge_->setText(presentation_.planName);
    planBadge_->setAccessibleName(presentation_.planName);
    const QString upgrade = localized("account_upgrade") + QStringLiteral(" \u2197");
    upgradeLink_->setText(upgrade);
    // The visible text ends in an arrow; the accessible name leaves it out so that it is not read
    // aloud.
    upgradeLink_->setAccessibleName(localized("account_upgrade"));
    upgradeLink_->setVisible(upgradeURL_.has_value());

    const EntitlementSummaryPresenter::Hero& hero = presentation_.hero;
    const bool reached = hero.limitReached.has_value();
    heroLimitReached_->setVisible(reached);
    heroLimitReached_->setText(hero.limitReached.value_or(QString()));
    heroFigure_->setVisible(!reached);
    heroCaption_->setVisible(!reached);
    heroFigure_->setText(hero.figure);
    // Bound again at each refresh because the role depends on the tone. Critical needs no colour
    // of its own here: the presenter then supplies the limit sentence, and the figure is hidden.
    ThemeColorBinding::bind(
        heroFigure_, {{QPalette::WindowText, hero.tone == Tone::warning ? Role::warning : Role::text}});
    heroCaption_->setText(hero.caption);
    heroBar_->setFraction(hero.fraction);
    heroBar_->setColor(transcriptionColor(hero.tone));
    heroUsed_->setText(hero.usedOfLimit);
    heroReset_->setText(hero.reset.value_or(QString()));
    heroReset_->setVisible(hero.reset.has_value());
    // The limit sentence is dereferenced in the branch where it is known to exist. Otherwise the
    // figure and caption are joined by a space into one phrase, followed by the used amount and
    // the reset, separated by commas.
    hero_->setAccessibleName(
        reached ? joined({*hero.limitReached, hero.usedOfLimit, hero.reset.value_or(QString())})
                : joined({hero.figure + QLatin1Char(' ') + hero.caption, hero.usedOfLimit,
                          hero.reset.value_or(QString())}));

    // Without a second window the whole block is hidden; its labels keep their earlier texts until
    // the next presentation that has one.
    compact_->setVisible(presentation_.compact.has_value());
    if (const auto& compact = presentation_.compact) {
        compactTitle_->setText(compact->title);
        compactValue_->setText(compact->value);
        compactBar_->setFraction(compact->fraction);
        compactBar_->setColor(transcriptionColor(compact->barTone));
        compactReset_->setText(compact->reset.value_or(QString()));
        compactReset_->setVisible(compact->reset.has_value());
        compact_->setAccessibleName(
            joined({compact->title, compact->value, compact->reset.value_or(QString())}));
    }

    assistantTitle_->setText(localized("account_assistant_usage"));
    assistantValue_->setText(presentation_.assistant.value);
    ThemeColorBinding::bind(assistantValue_,
                            {{QPalette::WindowText, assistantColor(presentation_.assistant.tone)}});
    // Reads the title back from its label, so the title must have been set in the new language
    // before this line.
    assistant_->setAccessibleName(joined({assistantTitle_->text(), presentation_.assistant.value}));
}

void EntitlementSummaryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The time left until a reset and the binding window may have changed while the view was
    // hidden, so each show works them out again.
    refresh();
}

void EntitlementSummaryView::openUpgradePage() {
    // Without an address or an opener nothing happens, and nothing is recorded either. refresh()
    // already hides the link when there is no address, but the opener may be null while the link
    // is visible.
    if (!upgradeURL_ || opener_ == nullptr) {
        return;
    }
    // Recorded beside the link's own action, whether or not a browser starts.
    AppTelemetry::shared().record(AppTelemetryEvent::plansOpened);
    opener_->open(*upgradeURL_);
}

} // namespace corvel
