#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

class APIJSONObject;

// A free-form JSON value: the fields of workspace changes and any answer whose shape the client
// does not fix. Numbers are read and compared as doubles (integers beyond 2^53 lose precision), so
// 1 and 1.0 are the same value; a NaN equals nothing, itself included.
class APIJSONValue {
public:
    enum class Kind { String, Number, Bool, Object, Array, Null };

    APIJSONValue(); // null
    static APIJSONValue string(const QString& text);
    static APIJSONValue number(double value);
    static APIJSONValue boolean(bool value);
    static APIJSONValue object(const APIJSONObject& members);
    static APIJSONValue array(const QList<APIJSONValue>& elements);
    static APIJSONValue null();

    Kind kind() const { return kind_; }
    std::optional<QString> stringValue() const;
    std::optional<double> numberValue() const;
    std::optional<bool> boolValue() const;
    std::optional<APIJSONObject> objectValue() const;
    std::optional<QList<APIJSONValue>> arrayValue() const;

    // Any JSON value; a missing one ("undefined") is refused with "Unsupported JSON value".
    static APIJSONValue fromJson(const QJsonValue& json, const QString& path);
    // The members of a JSON object, kept as parsed; anything else is refused with its path.
    static APIJSONObject objectFromJson(const QJsonValue& json, const QString& path);
    // Throws `APIEncodingError` for a number that is not finite.
    QJsonValue toJson() const;
    static QJsonObject objectToJson(const APIJSONObject& members);
    // Throws `APIEncodingError` when `json` holds a number that is not finite, at any depth.
    static void requireFinite(const QJsonValue& json);

    friend bool operator==(const APIJSONValue& lhs, const APIJSONValue& rhs);
    friend bool operator!=(const APIJSONValue& lhs, const APIJSONValue& rhs) { return !(lhs == rhs); }

private:
    friend class APIJSONObject;
    friend bool operator==(const APIJSONObject& lhs, const APIJSONObject& rhs);
    APIJSONValue(Kind kind, QJsonValue value);
    // A value as the parser gave it (not undefined).
    static APIJSONValue fromParsed(const QJsonValue& json);
    // JSON equality with every number compared as a double, at any depth.
    static bool sameJson(const QJsonValue& lhs, const QJsonValue& rhs);
    static bool sameJson(const QJsonObject& lhs, const QJsonObject& rhs);

    Kind kind_;
    // Kept as parsed: whole numbers may be held as integers, which `sameJson` and `numberValue`
    // read as doubles.
    QJsonValue value_;
};

} // namespace corvel

// Every user of a value may read an object's members.
#include "api/APIJSONObject.h"
