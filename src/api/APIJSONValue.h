#pragma once

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace corvel {

// A free-form JSON value: the fields of workspace changes and any answer whose shape the client
// does not fix. Numbers are carried as doubles (integers beyond 2^53 lose precision), so 1 and
// 1.0 are the same value; a NaN equals nothing, itself included.
class APIJSONValue {
public:
    enum class Kind { String, Number, Bool, Object, Array, Null };

    APIJSONValue(); // null
    static APIJSONValue string(const QString& text);
    static APIJSONValue number(double value);
    static APIJSONValue boolean(bool value);
    static APIJSONValue object(const QMap<QString, APIJSONValue>& members);
    static APIJSONValue array(const QList<APIJSONValue>& elements);
    static APIJSONValue null();

    Kind kind() const { return kind_; }
    std::optional<QString> stringValue() const;
    std::optional<double> numberValue() const;
    std::optional<bool> boolValue() const;
    std::optional<QMap<QString, APIJSONValue>> objectValue() const;
    std::optional<QList<APIJSONValue>> arrayValue() const;

    // Any JSON value; a missing one ("undefined") is refused with "Unsupported JSON value".
    static APIJSONValue fromJson(const QJsonValue& json, const QString& path);
    static QMap<QString, APIJSONValue> objectFromJson(const QJsonValue& json, const QString& path);
    // Throws `APIEncodingError` for a number that is not finite.
    QJsonValue toJson() const;
    static QJsonObject objectToJson(const QMap<QString, APIJSONValue>& members);
    // Throws `APIEncodingError` when `json` holds a number that is not finite, at any depth.
    static void requireFinite(const QJsonValue& json);

    friend bool operator==(const APIJSONValue& lhs, const APIJSONValue& rhs);
    friend bool operator!=(const APIJSONValue& lhs, const APIJSONValue& rhs) { return !(lhs == rhs); }

private:
    APIJSONValue(Kind kind, QJsonValue value);

    Kind kind_;
    // Numbers are stored as doubles throughout, nested values included.
    QJsonValue value_;
};

using APIJSONObject = QMap<QString, APIJSONValue>;

} // namespace corvel
