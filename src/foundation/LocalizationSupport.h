#pragma once

#include "foundation/AppLanguage.h"
#include "foundation/ResourceBundle.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvel {

class UserDefaults;

// Resolves localisation keys at the moment of use. Callable from any thread; never fails.
namespace LocalizationSupport {

// The text of `key` in `language`, searched in AppResourceLocator::bundles() (taken once, on first
// use) with the system's preferred UI languages (also read once). For English or Indonesian each
// bundle is asked for that language's table, then for English; for System, each bundle's choice
// among the tables it offers. The first text that differs from the key wins; otherwise the key
// itself is returned.
QString localizedString(const QString& key, AppLanguage language);

// The same over the given bundles and preferred system languages; the process-wide form above is
// this one with the values it took at first use.
QString localizedString(const QString& key, AppLanguage language, const QList<ResourceBundle>& bundles,
                        const QStringList& preferredLanguages);

// `key` resolved in the language current in `defaults` ("appLanguage" read now).
QString localizedString(const QString& key, const UserDefaults& defaults);

// Whether `text` is the text of `key` in any language the app offers: a text stored while another
// language was chosen still reads as that key's text after a switch.
bool isLocalizedStringOfKey(const QString& text, const QString& key);

} // namespace LocalizationSupport

} // namespace corvel
