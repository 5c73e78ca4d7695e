#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

// The query of a callback URL as name and value pairs, read the way the browser sent them: "+" stays a
// plus sign, percent escapes are decoded, and an item written without "=" has no value at all (which
// is not the same as an empty value).
class URLQueryItems {
public:
    struct Item {
        QString name;
        std::optional<QString> value;
    };

    static URLQueryItems parse(const QUrl& url);

    bool contains(const QString& name) const;
    // The value of the first item with exactly this name; none when there is no such item or it has
    // no value.
    std::optional<QString> firstValue(const QString& name) const;
    const QList<Item>& items() const { return items_; }

private:
    QList<Item> items_;
};

} // namespace corvel
