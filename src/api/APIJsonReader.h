#pragma once

#include "api/APIDecodingError.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

// Reads the members of one JSON object of a service answer and throws `APIDecodingError` with
// the coding path when a member is not what the record expects.
//
// The plain readers are strict: the key must be present, not null and of the right JSON type.
// The `optional...` readers take a missing key or null as absent but still refuse a wrong type.
// Records whose members are lenient read `raw()` and decide themselves.
class APIJsonReader {
public:
    // The value must be a JSON object; `path` is the coding path of that object ("" at the top).
    static APIJsonReader object(const QJsonValue& value, const QString& path);

    const QJsonObject& json() const { return object_; }
    const QString& path() const { return path_; }
    QString pathOf(const QString& key) const;

    // Present and not null.
    bool hasValue(const QString& key) const;
    // The member as it is (undefined when missing).
    QJsonValue raw(const QString& key) const { return object_.value(key); }
    // The member, or undefined when it is missing or null: one lookup where `hasValue` and `raw`
    // would take two.
    QJsonValue present(const QString& key) const;

    QString string(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    bool boolean(const QString& key) const;
    std::optional<bool> optionalBoolean(const QString& key) const;
    qint64 integer(const QString& key) const;
    std::optional<qint64> optionalInteger(const QString& key) const;
    double number(const QString& key) const;
    std::optional<double> optionalNumber(const QString& key) const;
    QDateTime date(const QString& key) const;
    std::optional<QDateTime> optionalDate(const QString& key) const;
    QUrl url(const QString& key) const;
    std::optional<QUrl> optionalUrl(const QString& key) const;
    QJsonArray array(const QString& key) const;

    template <class T>
    T record(const QString& key) const {
        return T::fromJson(required(key), pathOf(key));
    }

    template <class T>
    std::optional<T> optionalRecord(const QString& key) const {
        const QJsonValue value = present(key);
        if (value.isUndefined()) {
            return std::nullopt;
        }
        return T::fromJson(value, pathOf(key));
    }

    template <class T>
    QList<T> list(const QString& key) const {
        return readList<T>(required(key), pathOf(key));
    }

    template <class T>
    std::optional<QList<T>> optionalList(const QString& key) const {
        const QJsonValue value = present(key);
        if (value.isUndefined()) {
            return std::nullopt;
        }
        return readList<T>(value, pathOf(key));
    }

    // Readers of single values, shared with array elements and lenient members.
    static QString readString(const QJsonValue& value, const QString& path);
    static bool readBoolean(const QJsonValue& value, const QString& path);
    static qint64 readInteger(const QJsonValue& value, const QString& path);
    static double readNumber(const QJsonValue& value, const QString& path);
    static QDateTime readDate(const QJsonValue& value, const QString& path);
    static QUrl readUrl(const QJsonValue& value, const QString& path);
    static QJsonArray readArray(const QJsonValue& value, const QString& path);
    // Whole JSON numbers only, exact over the signed 64-bit range; no value otherwise.
    static std::optional<qint64> exactInteger(const QJsonValue& value);

    template <class T>
    static QList<T> readList(const QJsonValue& value, const QString& path) {
        const QJsonArray array = readArray(value, path);
        QList<T> result;
        result.reserve(array.size());
        for (qsizetype index = 0; index < array.size(); ++index) {
            result.append(element<T>(array.at(index), path, index));
        }
        return result;
    }

    // The element at `index` of the list at `listPath`, decoded as a T. A coding path costs a
    // string per element of a long list, so the element is decoded without one and its path is
    // built only to word a failure.
    template <class T>
    static T element(const QJsonValue& value, const QString& listPath, qsizetype index) {
        try {
            return T::fromJson(value, QString());
        } catch (const APIDecodingError&) {
            return T::fromJson(value, elementPath(listPath, index));
        }
    }

    static QString elementPath(const QString& path, qsizetype index);
    [[noreturn]] static void fail(const QString& path, const QString& problem);

private:
    APIJsonReader(QJsonObject object, QString path);
    QJsonValue required(const QString& key) const;

    QJsonObject object_;
    QString path_;
};

} // namespace corvel
