/*
 * Pairs a QJsonValue with a kind derived from its JSON type, and converts between that pair, plain
 * C++ values and Qt JSON. Building a value or reading one out accepts non-finite numbers; they are
 * refused when toJson or objectToJson hands the JSON out. Equality goes through two sameJson
 * overloads that call each other to walk nested objects and arrays.
 */
#include "api/APIJSONValue.h"

#include "api/APIEncodingError.h"
#include "api/APIJsonReader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <utility>

namespace corvel {

namespace {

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
    // Undefined lands here together with null, so fromJson has to refuse it before the kind is
    // worked out.
    default:
        return APIJSONValue::Kind::Null;
    }
}

} // namespace

// Walks depth first and throws at the first bad number. For {"a": [1, inf]} it enters the object,
// then the array, passes 1 and throws at inf.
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

APIJSONValue APIJSONValue::object(const APIJSONObject& members) {
    return APIJSONValue(Kind::Object, members.json());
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

std::optional<APIJSONObject> APIJSONValue::objectValue() const {
    if (kind_ != Kind::Object) {
        return std::nullopt;
    }
    // QJsonObject is implicitly shared, so this copies no members up front, and a later insert
    // into the result leaves this value unchanged.
    return APIJSONObject(value_.toObject());
}

std::optional<QList<APIJSONValue>> APIJSONValue::arrayValue() const {
    if (kind_ != Kind::Array) {
        return std::nullopt;
    }
    // Unlike objects, arrays are wrapped element by element on each call, so a caller that loops
    // should keep the result.
    QList<APIJSONValue> elements;
    for (const QJsonValue& element : value_.toArray()) {
        elements.append(fromParsed(element));
    }
    return elements;
}

APIJSONValue APIJSONValue::fromJson(const QJsonValue& json, const QString& path) {
    if (json.isUndefined()) {
        APIJsonReader::fail(path, QStringLiteral("Unsupported JSON value"));
    }
    return fromParsed(json);
}

APIJSONValue APIJSONValue::fromParsed(const QJsonValue& json) {
    return APIJSONValue(kindOf(json), json);
}

APIJSONObject APIJSONValue::objectFromJson(const QJsonValue& json, const QString& path) {
    return APIJSONObject(APIJsonReader::object(json, path).json());
}

QJsonValue APIJSONValue::toJson() const {
    requireFinite(value_);
    return value_;
}

QJsonObject APIJSONValue::objectToJson(const APIJSONObject& members) {
    requireFinite(members.json());
    return members.json();
}

bool APIJSONValue::sameJson(const QJsonValue& lhs, const QJsonValue& rhs) {
    // Qt reports Double for whole and fractional numbers alike, so 1 and 1.0 get past this check,
    // while 1 and "1" stop here.
    if (lhs.type() != rhs.type()) {
        return false;
    }
    switch (lhs.type()) {
    case QJsonValue::Double:
        // Integers are rounded to doubles first: 9007199254740993 becomes 9007199254740992 and
        // equals it.
        return lhs.toDouble() == rhs.toDouble();
    case QJsonValue::String:
        return lhs.toString() == rhs.toString();
    case QJsonValue::Bool:
        return lhs.toBool() == rhs.toBool();
    case QJsonValue::Object:
        return sameJson(lhs.toObject(), rhs.toObject());
    case QJsonValue::Array: {
        const QJsonArray left = lhs.toArray();
        const QJsonArray right = rhs.toArray();
        // The loop below runs over the left size only, so without this check [1] would equal [1,
        // 2].
        if (left.size() != right.size()) {
            return false;
        }
        for (qsizetype index = 0; index < left.size(); ++index) {
            if (!sameJson(left.at(index), right.at(index))) {
                return false;
            }
        }
        return true;
    }
    default:
        // The types already match and null carries no content, so nothing is left to compare.
        return true;
    }
}

bool APIJSONValue::sameJson(const QJsonObject& lhs, const QJsonObject& rhs) {
    // The loop tests only the left iterator for its end. Equal sizes keep the right one from
    // running past its own, and keep {"a": 1} from matching {"a": 1, "b": 2}.
    if (lhs.size() != rhs.size()) {
        return false;
    }
    // Both hold their keys in order, so equal objects line up member by member.
    for (auto left = lhs.begin(), right = rhs.begin(); left != lhs.end(); ++left, ++right) {
        if (left.key() != right.key() || !sameJson(left.value(), right.value())) {
            return false;
        }
    }
    return true;
}

bool operator==(const APIJSONValue& lhs, const APIJSONValue& rhs) {
    return lhs.kind_ == rhs.kind_ && APIJSONValue::sameJson(lhs.value_, rhs.value_);
}

} // namespace corvel
