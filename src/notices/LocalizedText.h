#pragma once

#include <QString>
#include <QStringList>

namespace corvel {

// The text of a localisation key in the application language chosen at this
// moment (read afresh on every call, so a language change applies at once).
QString localizedText(const QString& key);

// The same, used as a format filled with text arguments in order.
QString localizedFormat(const QString& key, const QStringList& arguments);

} // namespace corvel
