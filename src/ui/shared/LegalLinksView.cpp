/*
 * Lays out two clickable titles in a centred row and works out the web addresses behind them. The
 * widget keeps no address: a click calls privacyURL or termsURL, which both go through
 * legalPageURL with their own path and override variable. These functions are static, so other
 * views can use the same addresses without a row of links. Titles are set apart from construction,
 * in retranslate, which also runs on a language change.
 */
#include "ui/shared/LegalLinksView.h"

#include "account/ServiceURLPolicy.h"
#include "api/APIConfiguration.h"
#include "foundation/AppInfo.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "platform/ExternalURLOpener.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelDecorativeText.h"
#include "ui/design/CorvelLinkButton.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvel {

namespace {

// Resolved anew at each call, so nothing here holds a configuration that could go stale.
APIConfiguration currentConfiguration() {
    return APIConfiguration::resolvedFromProcess(AppInfo::main().dictionary());
}

// Both kinds are returned as QAbstractButton, which is enough for setting texts and connecting
// clicks. They start without text until retranslate runs, and `font` applies to the text link
// only.
QAbstractButton* makeLink(bool external, const QFont& font, QWidget* parent) {
    if (external) {
        auto* button = new CorvelButton(QString(), CorvelButtonVariant::secondary, true, parent);
        button->setTrailingSymbol(QStringLiteral("arrow.up.right"));
        return button;
    }
    auto* link = new CorvelLinkButton(QString(), parent);
    link->setFont(font);
    return link;
}

} // namespace

LegalLinksView::LegalLinksView(const QFont& font, bool usesExternalButtons, ExternalURLOpener& opener,
                               const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , opener_(opener)
    , defaults_(defaults)
    , privacy_(makeLink(usesExternalButtons, font, this))
    , terms_(makeLink(usesExternalButtons, font, this)) {
    setFont(font);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The row keeps its own width: given more, it stays centred instead of spreading its items.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    layout->addStretch(1);
    layout->addWidget(privacy_, 0, Qt::AlignVCenter);
    // Outlined buttons need no dot between them. In that case separator_ stays null, so users of
    // separator() have to check it.
    if (!usesExternalButtons) {
        separator_ = new CorvelDecorativeText(QStringLiteral("\u00B7"), this);
        separator_->setFont(font);
        separator_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ThemeColorBinding::bind(separator_, {{QPalette::WindowText, CorvelTheme::Role::textMuted}});
        layout->addWidget(separator_, 0, Qt::AlignVCenter);
    }
    layout->addWidget(terms_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    connect(privacy_, &QAbstractButton::clicked, this, [this] { opener_.open(privacyURL()); });
    connect(terms_, &QAbstractButton::clicked, this, [this] { opener_.open(termsURL()); });
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    // The buttons were made with empty texts; this gives them their first titles.
    retranslate();
}

QUrl LegalLinksView::privacyURL() {
    return legalPageURL(QStringLiteral("/legal/privacy"), QStringLiteral("CORVEL_PRIVACY_URL"),
                        APIConfiguration::processEnvironment());
}

QUrl LegalLinksView::termsURL() {
    return legalPageURL(QStringLiteral("/legal/terms"), QStringLiteral("CORVEL_TERMS_URL"),
                        APIConfiguration::processEnvironment());
}

// Picks the address in two steps: the configuration chooses between the override and the site's
// page, then the policy is asked about the result together with the base URL. A permitted address
// is returned as it is.
QUrl LegalLinksView::legalPageURL(const QString& path, const QString& overrideKey,
                                  const QMap<QString, QString>& environment) {
    const APIConfiguration configuration = currentConfiguration();
    const QUrl chosen = configuration.sitePageURL(path, overrideKey, environment);
    if (ServiceURLPolicy::mayOpen(chosen, configuration.baseURL())) {
        return chosen;
    }
    // An override that is no web address (a file, a script) would be handed to whatever desktop
    // handler takes it: the site's own page is opened instead.
    return configuration.sitePageURL(path, QString(), {});
}

void LegalLinksView::retranslate() {
    privacy_->setText(LocalizationSupport::localizedString(QStringLiteral("legal_privacy"), defaults_));
    terms_->setText(LocalizationSupport::localizedString(QStringLiteral("legal_terms"), defaults_));
    // Titles differ in length between languages, so the layout is told to ask for the new widths.
    privacy_->updateGeometry();
    terms_->updateGeometry();
}

} // namespace corvel
