#include "ui/menubar/MeetingDetectedMenuBanner.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/menubar/WrappingRowLayout.h"
#include "ui/shared/MeetingDetectionAppIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

MeetingDetectedMenuBanner::MeetingDetectedMenuBanner(const UserDefaults& defaults,
                                                     const MeetingDetectionApplicationResolver* resolver,
                                                     QWidget* parent)
    : CorvelBannerFrame(ThemeColor(Role::accent, 0.08), ThemeColor(Role::accent, 0.2), parent)
    , defaults_(defaults)
    , icon_(new MeetingDetectionAppIcon(MeetingDetectionApp{}, 34, resolver, this))
    , title_(corvelLabel(QString(), CorvelTextRole::label, this,
                         {.wrap = true,
                          .horizontal = QSizePolicy::Expanding,
                          .vertical = QSizePolicy::Minimum,
                          .color = Role::text}))
    , subtitle_(corvelLabel(QString(), CorvelTextRole::footnote, this,
                            {.wrap = true,
                             .horizontal = QSizePolicy::Expanding,
                             .vertical = QSizePolicy::Minimum,
                             .color = Role::textMuted}))
    , start_(new CorvelButton(QString(), CorvelButtonVariant::primary, true, this))
    , notNow_(new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this))
    , more_(new CorvelSymbolButton(QStringLiteral("ellipsis.circle"), 15, 24, Role::textMuted, this))
    , menu_(new QMenu(this))
    , disableApp_(menu_->addAction(QString())) {
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(9);
    header->addWidget(icon_, 0, Qt::AlignTop);
    header->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto* choices = new WrappingRowLayout(8);
    choices->addWidget(start_);
    choices->addWidget(notNow_);
    buttons->addLayout(choices, 1);
    buttons->addWidget(more_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(header);
    column->addLayout(buttons);

    more_->setFocusPolicy(Qt::StrongFocus);
    connect(start_, &QAbstractButton::clicked, this, &MeetingDetectedMenuBanner::startRequested);
    connect(notNow_, &QAbstractButton::clicked, this, &MeetingDetectedMenuBanner::notNowRequested);
    connect(more_, &QAbstractButton::clicked, this,
            [this] { menu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
    connect(disableApp_, &QAction::triggered, this, &MeetingDetectedMenuBanner::disableAppRequested);
    retranslate();
}

void MeetingDetectedMenuBanner::setPrompt(const MeetingDetectionPrompt& prompt) {
    prompt_ = prompt;
    icon_->setApp(prompt.app);
    retranslate();
}

void MeetingDetectedMenuBanner::retranslate() {
    title_->setText(
        LocalizationSupport::localizedString(QStringLiteral("meeting_detection_prompt_title"), defaults_));
    start_->setText(
        LocalizationSupport::localizedString(QStringLiteral("meeting_detection_prompt_start"), defaults_));
    notNow_->setText(
        LocalizationSupport::localizedString(QStringLiteral("meeting_detection_prompt_not_now"), defaults_));
    const QString more =
        LocalizationSupport::localizedString(QStringLiteral("meeting_detection_prompt_more"), defaults_);
    more_->setToolTip(more);
    more_->setAccessibleName(more);
    const QString name = prompt_ ? prompt_->app.displayName : QString();
    subtitle_->setText(prompt_ ? prompt_->subtitle(defaults_) : QString());
    disableApp_->setText(
        text::fillPlaceholders(LocalizationSupport::localizedString(
                                   QStringLiteral("meeting_detection_prompt_disable_app"), defaults_),
                               {name}));
    start_->updateGeometry();
    notNow_->updateGeometry();
}

} // namespace corvel
