#include "api/APIText.h"

#include "foundation/Text.h"

namespace corvel {

QString APIText::localized(const QString& key) {
    return key;
}

QString APIText::localizedInteger(const QString& key, qint64 value) {
    return text::fillPlaceholders(localized(key), {value});
}

QString APIText::localizedIntegers(const QString& key, qint64 first, qint64 second) {
    return text::fillPlaceholders(localized(key), {first, second});
}

QString APIText::localizedText(const QString& key, const QString& value) {
    return text::fillPlaceholders(localized(key), {value});
}

} // namespace corvel
