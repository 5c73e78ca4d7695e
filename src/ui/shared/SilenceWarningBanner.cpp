/*
 * Stacks a warning title with its icon, an explanatory message and a dismiss button in one column.
 * A click on the button is passed on as dismissRequested and the banner does not hide itself.
 * Labels and button are created empty, and retranslate sets their text at construction and on each
 * language change.
 */
#include "ui/shared/SilenceWarningBanner.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

SilenceWarningBanner::SilenceWarningBanner(const UserDefaults& defaults, QWidget* parent)
    : CorvelBannerFrame(ThemeColor(Role::warning, 0.1), ThemeColor(Role::warning, 0.25), parent)
    , defaults_(defaults)
    , icon_(new CorvelSymbolView(QStringLiteral("mic.slash.fill"), 12, Role::warning, this))
    , title_(new QLabel(this))
    , message_(new QLabel(this))
    , dismiss_(new CorvelButton(QString(), CorvelButtonVariant::secondary, false, this)) {
    // QLabel detects rich text by default; plain text makes it show a translation's characters
    // literally.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textRoleFont(CorvelTextRole::label));
    title_->setWordWrap(true);
    // WindowText is the palette role a QLabel draws its text with, so the tint is bound to that
    // role.
    ThemeColorBinding::bind(title_, {{QPalette::WindowText, Role::warning}});
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(textRoleFont(CorvelTextRole::footnote));
    message_->setWordWrap(true);
    // The Minimum vertical policy makes the size hint the least height, so a layout does not
    // squeeze the wrapped lines below it.
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    ThemeColorBinding::bind(message_, {{QPalette::WindowText, Role::textMuted}});

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(icon_, 0, Qt::AlignVCenter);
    titleRow->addWidget(title_, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(dismiss_, 0, Qt::AlignVCenter);
    // The stretch takes the rest of the row, leaving the button at the leading edge instead of
    // spread across the banner.
    buttonRow->addStretch(1);

    // Only this layout is installed on the banner; the two rows are built without a parent and are
    // taken over by addLayout.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(titleRow);
    column->addWidget(message_);
    column->addLayout(buttonRow);
    connect(dismiss_, &QAbstractButton::clicked, this, &SilenceWarningBanner::dismissRequested);

    followAppLanguage(defaults_, this, [this] { retranslate(); });
    // Sets the first texts, so it has to follow the creation of both labels and the button.
    retranslate();
}

void SilenceWarningBanner::retranslate() {
    title_->setText(LocalizationSupport::localizedString(QStringLiteral("silence_warning_title"), defaults_));
    message_->setText(
        LocalizationSupport::localizedString(QStringLiteral("silence_warning_message"), defaults_));
    dismiss_->setText(LocalizationSupport::localizedString(QStringLiteral("dismiss"), defaults_));
    // The button's width depends on its translated text, so the layout must measure it again after
    // a change.
    dismiss_->updateGeometry();
}

} // namespace corvel
