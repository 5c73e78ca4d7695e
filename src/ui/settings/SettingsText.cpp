#include "ui/settings/SettingsText.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/RememberedHeightLabel.h"
#include "ui/design/ThemeColorBinding.h"

namespace corvel {

QString SettingsText::localized(const char* key, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
}

QString SettingsText::formatted(const char* key, const UserDefaults& defaults,
                                const QList<text::FormatArg>& arguments) {
    return text::fillPlaceholders(localized(key, defaults), arguments);
}

QLabel* SettingsText::heading(QWidget* parent) {
    auto* label = new RememberedHeightLabel(parent);
    label->setFont(CorvelTypography::text(13, QFont::DemiBold));
    label->setWordWrap(true);
    return label;
}

QLabel* SettingsText::rowTitle(QWidget* parent, QFont::Weight weight) {
    auto* label = new RememberedHeightLabel(parent);
    label->setFont(CorvelTypography::text(13, weight));
    label->setWordWrap(true);
    return label;
}

QLabel* SettingsText::caption(QWidget* parent, CorvelTheme::Role role, QFont::Weight weight) {
    auto* label = new RememberedHeightLabel(parent);
    label->setFont(CorvelTypography::text(11, weight));
    label->setWordWrap(true);
    ThemeColorBinding::bind(label, {{QPalette::WindowText, role}});
    return label;
}

} // namespace corvel
