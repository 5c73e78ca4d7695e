#pragma once

#include <QString>
#include <QStringList>

namespace corvel {

class UserDefaults;

// The text of a localisation key in the application language chosen in `defaults` at this moment
// (read afresh on every call, so a language change applies to every text built afterwards).
QString localizedText(const UserDefaults& defaults, const QString& key);

// The same, used as a format filled with text arguments in order.
QString localizedFormat(const UserDefaults& defaults, const QString& key, const QStringList& arguments);

} // namespace corvel
