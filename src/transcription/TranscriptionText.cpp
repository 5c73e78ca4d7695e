#include "transcription/TranscriptionText.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace corvel {

namespace {

QHash<QString, QString> loadTable(const QString& language) {
    QHash<QString, QString> table;
    QFile file(QStringLiteral(":/l10n/%1/transcription.json").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        table.insert(it.key(), it.value().toString());
    return table;
}

const QHash<QString, QString>& table(const QString& language) {
    static const QHash<QString, QString> english = loadTable(QStringLiteral("en"));
    static const QHash<QString, QString> indonesian = loadTable(QStringLiteral("id"));
    return language == QLatin1String("id") ? indonesian : english;
}

} // namespace

QString TranscriptionText::localized(const QString& key, const QString& language) {
    QString chosen = language;
    if (chosen != QLatin1String("en") && chosen != QLatin1String("id"))
        chosen =
            QLocale::system().language() == QLocale::Indonesian ? QStringLiteral("id") : QStringLiteral("en");
    if (const QString text = table(chosen).value(key); !text.isEmpty())
        return text;
    return table(QStringLiteral("en")).value(key, key);
}

} // namespace corvel
