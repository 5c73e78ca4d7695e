#include "api/APIJSONValue.h"

#include "api/APIEncodingError.h"
#include "api/APIJsonReader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <utility>

namespace corvel {

namespace {

// Integers are read as doubles so that equality never depends on how the number was written.
QJsonValue normalised(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Double:
        return QJsonValue(json.toDouble());
    case QJsonValue::Array: {
        QJsonArray out;
        for (const QJsonValue& element : json.toArray()) {
            out.append(normalised(element));
        }
        return out;
    }
    case QJsonValue::Object: {
        QJsonObject out;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            out.insert(it.key(), normalised(it.value()));
        }
        return out;
    }
    default:
        return json;
    }
}

APIJSONValue::Kind kindOf(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::String:
        return APIJSONValue::Kind::String;
    case QJsonValue::Double:
        return APIJSONValue::Kind::Number;
    case QJsonValue::Bool:
        return APIJSONValue::Kind::Bool;
    case QJsonValue::Object:
        return APIJSONValue::Kind::Object;
    case QJsonValue::Array:
        return APIJSONValue::Kind::Array;
    default:
        return APIJSONValue::Kind::Null;
    }
}

} // namespace

void APIJSONValue::requireFinite(const QJsonValue& json) {
    if (json.isDouble() && !std::isfinite(json.toDouble())) {
        throw APIEncodingError(QStringLiteral("Unable to encode a non-finite number in JSON"));
    }
    if (json.isArray()) {
        for (const QJsonValue& element : json.toArray()) {
            requireFinite(element);
        }
    } else if (json.isObject()) {
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            requireFinite(it.value());
        }
    }
}

APIJSONValue::APIJSONValue()
    : kind_(Kind::Null)
    , value_(QJsonValue::Null) {}

APIJSONValue::APIJSONValue(Kind kind, QJsonValue value)
    : kind_(kind)
    , value_(std::move(value)) {}

APIJSONValue APIJSONValue::string(const QString& text) {
    return APIJSONValue(Kind::String, QJsonValue(text));
}

APIJSONValue APIJSONValue::number(double value) {
    return APIJSONValue(Kind::Number, QJsonValue(value));
}

APIJSONValue APIJSONValue::boolean(bool value) {
    return APIJSONValue(Kind::Bool, QJsonValue(value));
}

APIJSONValue APIJSONValue::object(const QMap<QString, APIJSONValue>& members) {
    QJsonObject object;
    for (auto it = members.begin(); it != members.end(); ++it) {
        object.insert(it.key(), it.value().value_);
    }
    return APIJSONValue(Kind::Object, object);
}

APIJSONValue APIJSONValue::array(const QList<APIJSONValue>& elements) {
    QJsonArray array;
    for (const APIJSONValue& element : elements) {
        array.append(element.value_);
    }
    return APIJSONValue(Kind::Array, array);
}

APIJSONValue APIJSONValue::null() {
    return APIJSONValue();
}

std::optional<QString> APIJSONValue::stringValue() const {
    return kind_ == Kind::String ? std::optional<QString>(value_.toString()) : std::nullopt;
}

std::optional<double> APIJSONValue::numberValue() const {
    return kind_ == Kind::Number ? std::optional<double>(value_.toDouble()) : std::nullopt;
}

std::optional<bool> APIJSONValue::boolValue() const {
    return kind_ == Kind::Bool ? std::optional<bool>(value_.toBool()) : std::nullopt;
}

std::optional<QMap<QString, APIJSONValue>> APIJSONValue::objectValue() const {
    if (kind_ != Kind::Object) {
        return std::nullopt;
    }
    QMap<QString, APIJSONValue> members;
    const QJsonObject object = value_.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        members.insert(it.key(), APIJSONValue(kindOf(it.value()), it.value()));
    }
    return members;
}

std::optional<QList<APIJSONValue>> APIJSONValue::arrayValue() const {
    if (kind_ != Kind::Array) {
        return std::nullopt;
    }
    QList<APIJSONValue> elements;
    for (const QJsonValue& element : value_.toArray()) {
        elements.append(APIJSONValue(kindOf(element), element));
    }
    return elements;
}

APIJSONValue APIJSONValue::fromJson(const QJsonValue& json, const QString& path) {
    if (json.isUndefined()) {
        APIJsonReader::fail(path, QStringLiteral("Unsupported JSON value"));
    }
    return APIJSONValue(kindOf(json), normalised(json));
}

QMap<QString, APIJSONValue> APIJSONValue::objectFromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    QMap<QString, APIJSONValue> members;
    const QJsonObject& object = reader.json();
    // An object's keys come in order, so each member goes to the end without a search.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        members.insert(members.cend(), it.key(), APIJSONValue(kindOf(value), normalised(value)));
    }
    return members;
}

QJsonValue APIJSONValue::toJson() const {
    requireFinite(value_);
    return value_;
}

QJsonObject APIJSONValue::objectToJson(const QMap<QString, APIJSONValue>& members) {
    QJsonObject object;
    for (auto it = members.begin(); it != members.end(); ++it) {
        object.insert(it.key(), it.value().toJson());
    }
    return object;
}

bool operator==(const APIJSONValue& lhs, const APIJSONValue& rhs) {
    return lhs.kind_ == rhs.kind_ && lhs.value_ == rhs.value_;
}

} // namespace corvel
