#include "notices/LocalizedText.h"

#include "foundation/Text.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvel {

namespace {

QHash<QString, QString> loadTable(const QString& language) {
    QHash<QString, QString> table;
    const QDir folder(QStringLiteral(":/l10n/") + language);
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            table.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

} // namespace

QString localizedText(const QString& key) {
    static const QHash<QString, QString> english = loadTable(QStringLiteral("en"));
    return english.value(key, key);
}

QString localizedFormat(const QString& key, const QStringList& arguments) {
    QList<text::FormatArg> args;
    for (const QString& argument : arguments) {
        args.append(argument);
    }
    return text::fillPlaceholders(localizedText(key), args);
}

} // namespace corvel
