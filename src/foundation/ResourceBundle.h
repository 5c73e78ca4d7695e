#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvel {

// One folder of application resources: the resources compiled into the binary (":/") or the
// installed share folder. Its string tables are "l10n/<language>/*.json", flat JSON objects of key
// to text; all files of one language folder together form that language's table. The tables are read
// once, when the bundle is made; afterwards the value is immutable and may be used from any thread.
class ResourceBundle {
public:
    // The language a bundle falls back to for a system language it does not offer.
    static constexpr QStringView kDevelopmentLanguage = u"en";

    explicit ResourceBundle(const QString& rootPath);

    // The folder as given, with symbolic links resolved when it is on disk.
    QString rootPath() const { return data_->rootPath; }
    // The absolute path of a resource inside the bundle (it need not exist).
    QString filePath(QStringView relativePath) const;
    // Language codes that have a table, sorted.
    QStringList localizations() const;
    bool hasLocalization(QStringView languageCode) const;

    // The text of `key` in the table of `languageCode`; nothing when that table lacks the key.
    std::optional<QString> string(const QString& key, QStringView languageCode) const;

    // The table the bundle picks for a user whose preferred languages are `preferredLanguages`
    // (most preferred first, BCP 47 or POSIX form): the first one offered exactly, else by its base
    // language; when none is offered, the development language if present; else nothing.
    std::optional<QString> preferredLocalization(const QStringList& preferredLanguages) const;

private:
    struct Data {
        QString rootPath;
        QHash<QString, QHash<QString, QString>> tables; // language -> key -> text
    };
    std::shared_ptr<const Data> data_;
};

} // namespace corvel
