/*
 * Shows an update notice with an install button and passes the click on as a signal. setNotice
 * supplies the title, the message and whether installing is possible, while retranslate renews the
 * button's text only. After a language change the owner therefore needs both calls.
 */
#include "ui/menubar/UpdateAdvisoryMenuBanner.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

UpdateAdvisoryMenuBanner::UpdateAdvisoryMenuBanner(const UserDefaults& defaults, QWidget* parent)
    : CorvelBannerFrame(ThemeColor(Role::accent, 0.08), ThemeColor(Role::accent, 0.2), parent)
    , defaults_(defaults)
    , title_(corvelLabel(QString(), CorvelTextRole::label, this,
                         {.wrap = true,
                          .horizontal = QSizePolicy::Expanding,
                          .vertical = QSizePolicy::Minimum,
                          .color = Role::text}))
    , message_(corvelLabel(QString(), CorvelTextRole::footnote, this,
                           {.wrap = true,
                            .horizontal = QSizePolicy::Expanding,
                            .vertical = QSizePolicy::Minimum,
                            .color = Role::textMuted}))
    , install_(new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(title_);
    column->addWidget(message_);
    // The alignment keeps the button at its own width; without it the column could stretch it
    // across the banner.
    column->addWidget(install_, 0, Qt::AlignLeft);
    connect(install_, &QAbstractButton::clicked, this, &UpdateAdvisoryMenuBanner::installRequested);
    // Gives the button its first text. The title and message stay empty until setNotice is called.
    retranslate();
}

void UpdateAdvisoryMenuBanner::setNotice(const QString& title, const QString& message, bool canInstall) {
    title_->setText(title);
    message_->setText(message);
    // A disabled button stays visible but does not emit clicked, so installRequested is not sent
    // either.
    install_->setEnabled(canInstall);
}

void UpdateAdvisoryMenuBanner::retranslate() {
    install_->setText(
        LocalizationSupport::localizedString(QStringLiteral("update_install_action"), defaults_));
    // The translated text may need another width, so the layout has to ask for the size again.
    install_->updateGeometry();
}

} // namespace corvel
