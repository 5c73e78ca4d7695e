/*
 * Puts a heading over a row that holds a wrapped, muted description and a LegalLinksView. The
 * constructor makes the two labels without text, and retranslate() is the one place that fills
 * them: once at the end of construction and again from the language callback.
 */
#include "ui/settings/LegalSettingsSection.h"

#include "foundation/AppLanguage.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/RememberedHeightLabel.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/shared/LegalLinksView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

LegalSettingsSection::LegalSettingsSection(ExternalURLOpener& opener, const UserDefaults& defaults,
                                           QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , heading_(new QLabel(this))
    , description_(new RememberedHeightLabel(this)) {
    setObjectName(QStringLiteral("LegalSettingsSection"));
    heading_->setTextFormat(Qt::PlainText);
    heading_->setFont(textRoleFont(CorvelTextRole::heading));
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    description_->setFont(textRoleFont(CorvelTextRole::footnote));
    ThemeColorBinding::bind(description_, {{QPalette::WindowText, CorvelTheme::Role::textMuted}});
    auto* links = new LegalLinksView(textRoleFont(CorvelTextRole::title), true, opener, defaults, this);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // Stretch 1 against 0: the description takes the spare width and wraps inside it, while the
    // links get no share of it.
    row->addWidget(description_, 1, Qt::AlignTop);
    row->addWidget(links, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading_);
    column->addLayout(row);
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    // Both labels are still empty here, so this call gives them their first text rather than
    // relying on the callback registered above.
    retranslate();
}

void LegalSettingsSection::retranslate() {
    heading_->setText(LocalizationSupport::localizedString(QStringLiteral("settings_legal"), defaults_));
    description_->setText(
        LocalizationSupport::localizedString(QStringLiteral("settings_legal_description"), defaults_));
}

} // namespace corvel
