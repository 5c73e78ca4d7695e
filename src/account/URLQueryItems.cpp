/*
 * Splits a callback URL's query into decoded items, kept in their order with duplicates, and looks
 * them up by exact name.
 */
#include "account/URLQueryItems.h"

namespace corvel {

URLQueryItems URLQueryItems::parse(const QUrl& url) {
    URLQueryItems result;
    if (!url.hasQuery())
        return result;
    // Split while still encoded, so an escaped %26 or %3D inside a value is not taken for a
    // separator.
    const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
    for (const QByteArray& part : query.split('&')) {
        // The first "=" divides: "a=b=c" gives "a" and "b=c".
        const qsizetype equals = part.indexOf('=');
        Item item;
        if (equals < 0) {
            item.name = QUrl::fromPercentEncoding(part);
        } else {
            item.name = QUrl::fromPercentEncoding(part.left(equals));
            item.value = QUrl::fromPercentEncoding(part.mid(equals + 1));
        }
        result.items_.append(std::move(item));
    }
    return result;
}

bool URLQueryItems::contains(const QString& name) const {
    for (const Item& item : items_) {
        if (item.name == name)
            return true;
    }
    return false;
}

std::optional<QString> URLQueryItems::firstValue(const QString& name) const {
    for (const Item& item : items_) {
        // The first item decides: "x&x=1" gives none.
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

} // namespace corvel
