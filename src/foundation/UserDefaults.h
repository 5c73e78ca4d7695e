#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <memory>
#include <optional>

namespace corvel {

class SerialWorker;

// The typed key-value store for preferences and small state. Values keep their type (bool, 64-bit
// integer, double, text, date, data, array, dictionary), because preference rules tell a stored
// false from a missing key and a bool from a number.
//
// A file-backed store keeps one JSON file, written atomically after the changes of one event-loop
// turn (and at destruction, so no write is lost). The write, which syncs the file to disk, runs on a
// worker thread of its own, so the main thread never waits for the disk. Reads are thread-safe; writes may
// come from any thread, but `changed` is emitted on the writer's thread. An in-memory store (no file) serves
// tests.
//
// There is no process-wide instance: the composition root owns the standard store and passes it on.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    // An in-memory store that never touches the disk.
    explicit UserDefaults(QObject* parent = nullptr);
    // A store backed by `filePath`. A missing file starts empty; an unreadable or corrupt one starts
    // empty too, with one error line in the log, and is replaced at the first write.
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The standard store's file: "user-defaults.json" in the application's XDG config folder.
    static QString standardFilePath();

    // Empty for the in-memory store.
    QString filePath() const { return filePath_; }

    // The stored value, or an invalid QVariant when the key is absent. Integers come back as
    // qlonglong, arrays as QVariantList and dictionaries as QVariantMap.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    // Typed readers. A value of another type reads as absent.
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringArray(const QString& key) const; // every element must be text
    std::optional<QVariantList> array(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;

    // Loose readers, as preference code expects of such a store: a bool reads numbers as non-zero
    // and texts as "yes"/"true"/a leading non-zero digit; absent or other kinds read as false/0.
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    double doubleValue(const QString& key) const;

    // Stores `value` under `key`. Accepted: bool, any integer type, double, QString, QDateTime,
    // QByteArray, QStringList, and QVariantList/QVariantMap made of accepted values. An invalid
    // QVariant removes the key. Any other type is refused (nothing changes) and false returned.
    bool setValue(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool value) { setValue(key, QVariant(value)); }
    void setInteger(const QString& key, qint64 value) { setValue(key, QVariant(value)); }
    void setDouble(const QString& key, double value) { setValue(key, QVariant(value)); }
    void setString(const QString& key, const QString& value) { setValue(key, QVariant(value)); }
    void setStringArray(const QString& key, const QStringList& value) { setValue(key, QVariant(value)); }
    void remove(const QString& key);

    // Writes pending changes now and waits for the write. Returns false when the file could not be
    // written.
    bool flush();

Q_SIGNALS:
    // The value under `key` was stored, changed or removed. Storing an equal value emits nothing.
    void changed(const QString& key);

private:
    void load();
    void scheduleSave();
    // Writes the values if they changed since the last write; runs on the writer thread.
    bool save();

    QString filePath_;
    mutable QReadWriteLock lock_;
    QHash<QString, QVariant> values_;
    bool dirty_ = false;
    QTimer saveTimer_;
    // Last member: destroyed first, after finishing the writes queued on it, which use the others.
    std::unique_ptr<SerialWorker> writer_;
};

} // namespace corvel
