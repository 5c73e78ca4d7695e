/*
 * Loads the string tables of a resource folder in the constructor and answers every later lookup
 * from memory. The loaded data sits behind a shared pointer to const, so copies of a bundle share
 * it and none can change it. preferredLocalization turns a user's language list into one of the
 * offered codes, spelt as its folder is, which can then be passed to string().
 */
#include "foundation/ResourceBundle.h"

#include "foundation/AppLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace corvel {
namespace {

QString joined(const QString& root, QStringView relativePath);

// A file that cannot be opened or parsed is logged and skipped, and the other files still make up
// the table.
QHash<QString, QString> readTable(const QString& languageFolder) {
    QHash<QString, QString> table;
    QHash<QString, QString> definedIn; // key -> file name, to name both files of a duplicate
    // Sorted, so that a key present in two files resolves the same way on every machine.
    const QStringList files =
        QDir(languageFolder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QString path = joined(languageFolder, name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            AppLogger::lifecycle().error(LogLine(u"localization.table_unreadable").field(u"path", path));
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            AppLogger::lifecycle().error(LogLine(u"localization.table_invalid").field(u"path", path));
            continue;
        }
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Nested objects, numbers and other non-text values are left out without a log line.
            if (!it.value().isString()) {
                continue;
            }
            const auto earlier = definedIn.constFind(it.key());
            if (earlier != definedIn.cend()) {
                // A key belongs to one table; a second definition is a mistake that would otherwise
                // show only as a text silently not changing.
                AppLogger::lifecycle().error(LogLine(u"localization.key_duplicate")
                                                 .field(u"key", it.key())
                                                 .field(u"kept", *earlier)
                                                 .field(u"ignored", path));
                // The first file in name order keeps the key: if a.json and b.json both define it,
                // the text of a.json stays.
                continue;
            }
            definedIn.insert(it.key(), name);
            table.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

// "id_ID.UTF-8" and "id-Latn-ID" become "id-ID"-like tags compared without regard to case.
QString normalizedTag(QString tag) {
    // "id_ID.UTF-8" becomes "id-id" and "sr_RS@latin" becomes "sr-rs". A script part stays:
    // "id-Latn-ID" becomes "id-latn-id".
    const qsizetype dot = tag.indexOf(u'.');
    if (dot >= 0) {
        tag.truncate(dot);
    }
    const qsizetype at = tag.indexOf(u'@');
    if (at >= 0) {
        tag.truncate(at);
    }
    tag.replace(u'_', u'-');
    return tag.toLower();
}

// Expects a normalized tag, since only a hyphen ends the language part: "id-id" gives "id", and
// "id" gives itself.
QString baseLanguage(const QString& tag) {
    return tag.section(u'-', 0, 0);
}

// The root ":/" already ends in a slash, so "l10n" under it is ":/l10n" without a doubled one.
QString joined(const QString& root, QStringView relativePath) {
    if (root.endsWith(u'/')) {
        return root + relativePath;
    }
    return root + u'/' + relativePath;
}

// Folders on disk are compared with symbolic links resolved; resource paths (":/...") as written.
QString resolvedRoot(const QString& rootPath) {
    if (rootPath.startsWith(u':')) {
        const QString cleaned = QDir::cleanPath(rootPath);
        return cleaned == u":" ? QStringLiteral(":/") : cleaned;
    }
    // canonicalFilePath() is empty for a path that does not exist; the cleaned absolute path is
    // used then.
    const QString canonical = QFileInfo(rootPath).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(rootPath).absoluteFilePath()) : canonical;
}

} // namespace

ResourceBundle::ResourceBundle(const QString& rootPath) {
    auto data = std::make_shared<Data>();
    data->rootPath = resolvedRoot(rootPath);
    const QString l10n = joined(data->rootPath, u"l10n");
    // Without an l10n folder the list is empty, and the bundle simply offers no language.
    const QStringList languages = QDir(l10n).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& language : languages) {
        // A folder whose files give no text still gets an empty table, so its language counts as
        // offered.
        data->tables.insert(language, readTable(joined(l10n, language)));
    }
    data_ = std::move(data);
}

QString ResourceBundle::filePath(QStringView relativePath) const {
    return joined(data_->rootPath, relativePath);
}

QStringList ResourceBundle::localizations() const {
    QStringList codes = data_->tables.keys();
    // QHash returns its keys in no fixed order; sorting also fixes which code wins in
    // preferredLocalization if two normalize alike.
    codes.sort();
    return codes;
}

// The code must match the folder name exactly, case included; only preferredLocalization
// normalizes tags.
bool ResourceBundle::hasLocalization(QStringView languageCode) const {
    return data_->tables.contains(languageCode.toString());
}

// An unknown language and a missing key both give nothing, while a key defined as empty text gives
// that empty text.
std::optional<QString> ResourceBundle::string(const QString& key, QStringView languageCode) const {
    const auto table = data_->tables.constFind(languageCode.toString());
    if (table == data_->tables.cend()) {
        return std::nullopt;
    }
    const auto text = table->constFind(key);
    if (text == table->cend()) {
        return std::nullopt;
    }
    return *text;
}

std::optional<QString> ResourceBundle::preferredLocalization(const QStringList& preferredLanguages) const {
    const QStringList offered = localizations();
    auto find = [&](const QString& tag) -> std::optional<QString> {
        for (const QString& code : offered) {
            if (normalizedTag(code) == tag) {
                return code;
            }
        }
        return std::nullopt;
    };
    // Each language is tried in full and then by its base before the next one: with en and id
    // offered, "id-ID" followed by "en" picks id. Offered codes are not shortened, so "pt-PT" does
    // not match an offered "pt-BR".
    for (const QString& preferred : preferredLanguages) {
        const QString tag = normalizedTag(preferred);
        if (tag.isEmpty()) {
            continue;
        }
        if (auto exact = find(tag)) {
            return exact;
        }
        if (auto base = find(baseLanguage(tag))) {
            return base;
        }
    }
    // Reached when no preferred language matched, or the list was empty.
    if (hasLocalization(kDevelopmentLanguage)) {
        return kDevelopmentLanguage.toString();
    }
    return std::nullopt;
}

} // namespace corvel
