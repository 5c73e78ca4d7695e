/*
 * Switches one status block between a toned banner, a clock line with text, and nothing, and
 * offers an upgrade button under the quota banner. The constructor builds the widgets once;
 * setContent() then fills in and shows those the kind calls for. Banner and line texts arrive
 * finished from the caller, so retranslate() renews only the button's title, and the rest needs
 * another setContent() call in the new language.
 */
#include "ui/menubar/AccountPreflightView.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/shared/AuthBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

// An expired grace period is the one kind drawn as an error; the other banner kinds, such as
// quotaBlock, are warnings.
AuthBanner::Tone bannerTone(AccountPreflightKind kind) {
    return kind == AccountPreflightKind::graceExpired ? AuthBanner::Tone::error : AuthBanner::Tone::warning;
}

} // namespace

AccountPreflightView::AccountPreflightView(const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , banner_(new AuthBanner(QString(), AuthBanner::Tone::warning, this))
    , remainingLine_(new QWidget(this))
    , clock_(new CorvelSymbolView(QStringLiteral("clock"), 11, Role::textMuted, remainingLine_))
    , remaining_(corvelLabel(QString(), CorvelTextRole::footnote, remainingLine_,
                             {.wrap = true,
                              .horizontal = QSizePolicy::Expanding,
                              .vertical = QSizePolicy::Minimum,
                              .color = Role::textMuted}))
    , upgrade_(new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this)) {
    auto* line = new QHBoxLayout(remainingLine_);
    line->setContentsMargins(3, 0, 3, 0);
    line->setSpacing(6);
    line->addWidget(clock_, 0, Qt::AlignTop);
    line->addWidget(remaining_, 1);
    upgrade_->setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(banner_);
    column->addWidget(remainingLine_);
    column->addWidget(upgrade_, 0, Qt::AlignLeft);
    connect(upgrade_, &QAbstractButton::clicked, this, &AccountPreflightView::upgradeRequested);
    // Child widgets appear together with their parent unless hidden, so starting from `nothing`
    // keeps the banner, the line and the button out of sight until the host sets content.
    setContent(AccountPreflightKind::nothing, QString(), false);
    retranslate();
}

void AccountPreflightView::setContent(AccountPreflightKind kind, const QString& text, bool showsUpgradeLink) {
    kind_ = kind;
    const bool banner =
        kind == AccountPreflightKind::realtimeUnavailable || kind == AccountPreflightKind::quotaBlock ||
        kind == AccountPreflightKind::signedOutHelp || kind == AccountPreflightKind::graceExpired;
    if (banner) {
        banner_->setTone(bannerTone(kind));
        banner_->setText(text);
    }
    banner_->setVisible(banner);
    if (kind == AccountPreflightKind::remainingTime) {
        remaining_->setText(text);
    }
    remainingLine_->setVisible(kind == AccountPreflightKind::remainingTime);
    // The flag counts for the quota block alone: signedOutHelp with `showsUpgradeLink` true still
    // hides the button.
    upgrade_->setVisible(kind == AccountPreflightKind::quotaBlock && showsUpgradeLink);
}

void AccountPreflightView::retranslate() {
    upgrade_->setText(LocalizationSupport::localizedString(QStringLiteral("account_upgrade"), defaults_));
    // A title in another language can have another width, so the layout has to ask for the
    // button's size again.
    upgrade_->updateGeometry();
}

} // namespace corvel
