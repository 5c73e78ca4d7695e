#include "account/AccountText.h"

namespace corvel {

QString AccountText::localized(const QString& key) {
    return key;
}

QString AccountText::localizedFormat(const QString& key, const QList<text::FormatArg>& arguments) {
    return text::fillPlaceholders(localized(key), arguments);
}

} // namespace corvel
