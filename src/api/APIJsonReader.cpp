/*
 * Turns the members of a JSON object into typed values, or throws an APIDecodingError that names
 * the member's path. A keyed reader first fetches the member, through required() when it must be
 * there or present() when null and a missing key both mean absent, then hands it with its path to
 * the static reader for its type. The static readers check the JSON type before converting,
 * because Qt's own conversions return a default on a mismatch instead of reporting it. Refusals
 * end in fail(), which words the message and throws. Reading changes nothing in the reader, so the
 * order of calls only decides which of several bad members is reported first.
 */
#include "api/APIJsonReader.h"

#include "api/APIDateCoding.h"

#include <QVariant>

#include <cmath>
#include <utility>

namespace corvel {

namespace {

// Doubles hold every integer exactly only up to 2^53.
constexpr double kLargestExactDouble = 9007199254740992.0;

QString describeType(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a Boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Undefined is worded as "missing", since a static reader may be handed the result of a lookup
// that found nothing. For a string at "note.count" where a number is due, the message is
// "note.count: expected a number, found a string".
[[noreturn]] void failType(const QJsonValue& value, const QString& path, const char* expected) {
    if (value.isUndefined()) {
        APIJsonReader::fail(path, QStringLiteral("missing"));
    }
    APIJsonReader::fail(
        path, QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), describeType(value)));
}

} // namespace

APIJsonReader::APIJsonReader(QJsonObject object, QString path)
    : object_(std::move(object))
    , path_(std::move(path)) {}

APIJsonReader APIJsonReader::object(const QJsonValue& value, const QString& path) {
    if (!value.isObject()) {
        failType(value, path, "an object");
    }
    return APIJsonReader(value.toObject(), path);
}

// The top level has an empty path, so "id" stays "id" there, while under "summary" it becomes
// "summary.id".
QString APIJsonReader::pathOf(const QString& key) const {
    return path_.isEmpty() ? key : path_ + QLatin1Char('.') + key;
}

// The index counts from zero: the third element of "chat" is "chat[2]".
QString APIJsonReader::elementPath(const QString& path, qsizetype index) {
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

void APIJsonReader::fail(const QString& path, const QString& problem) {
    const QString where = path.isEmpty() ? QStringLiteral("top level") : path;
    throw APIDecodingError(where + QStringLiteral(": ") + problem);
}

bool APIJsonReader::hasValue(const QString& key) const {
    return !present(key).isUndefined();
}

QJsonValue APIJsonReader::present(const QString& key) const {
    // QJsonObject::value() gives Undefined for a missing key, so mapping null to Undefined leaves
    // callers one test for both.
    QJsonValue value = object_.value(key);
    if (value.isNull()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    return value;
}

QJsonValue APIJsonReader::required(const QString& key) const {
    // Looks the key up directly and not through present(), which would merge null with missing and
    // lose the separate messages.
    const QJsonValue value = object_.value(key);
    if (value.isUndefined()) {
        fail(pathOf(key), QStringLiteral("missing"));
    }
    if (value.isNull()) {
        fail(pathOf(key), QStringLiteral("null where a value is required"));
    }
    return value;
}

QString APIJsonReader::readString(const QJsonValue& value, const QString& path) {
    if (!value.isString()) {
        failType(value, path, "a string");
    }
    return value.toString();
}

bool APIJsonReader::readBoolean(const QJsonValue& value, const QString& path) {
    if (!value.isBool()) {
        failType(value, path, "a Boolean");
    }
    return value.toBool();
}

std::optional<qint64> APIJsonReader::exactInteger(const QJsonValue& value) {
    // QJsonValue reports type Double for every JSON number, also for one it holds as a 64-bit
    // integer.
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Integers that fit are kept as 64-bit integers by the parser; only those that did not
    // (fractions, exponents, out of range) arrive as doubles.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        return variant.toLongLong();
    }
    const double number = value.toDouble();
    // A fraction such as 0.5 changes under trunc, and 1e300 is whole but over the limit. The limit
    // also keeps the cast below defined, as converting a double outside the qint64 range is
    // undefined behaviour.
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= kLargestExactDouble) {
        return static_cast<qint64>(number);
    }
    return std::nullopt;
}

qint64 APIJsonReader::readInteger(const QJsonValue& value, const QString& path) {
    if (const std::optional<qint64> integer = exactInteger(value)) {
        return *integer;
    }
    failType(value, path, "a whole number within 64 bits");
}

double APIJsonReader::readNumber(const QJsonValue& value, const QString& path) {
    // Whole numbers pass too, but one beyond 2^53 may be rounded to the nearest double.
    if (!value.isDouble()) {
        failType(value, path, "a number");
    }
    return value.toDouble();
}

QDateTime APIJsonReader::readDate(const QJsonValue& value, const QString& path) {
    // The type check comes first, so a number is refused as a wrong type and only a string can be
    // refused as an unrecognized date.
    const QString text = readString(value, path);
    if (std::optional<QDateTime> date = APIDateCoding::decode(text)) {
        return *date;
    }
    fail(path, QStringLiteral("Unrecognized date: ") + text);
}

QUrl APIJsonReader::readUrl(const QJsonValue& value, const QString& path) {
    const QString text = readString(value, path);
    // StrictMode makes QUrl refuse malformed text, where its default mode would try to repair it.
    // No scheme is demanded, so a relative reference such as "a/b" passes.
    QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        fail(path, QStringLiteral("Invalid URL string: ") + text);
    }
    return url;
}

QJsonArray APIJsonReader::readArray(const QJsonValue& value, const QString& path) {
    if (!value.isArray()) {
        failType(value, path, "an array");
    }
    return value.toArray();
}

QString APIJsonReader::string(const QString& key) const {
    return readString(required(key), pathOf(key));
}

// An empty string in the answer is still a value; only null or a missing key gives none.
std::optional<QString> APIJsonReader::optionalString(const QString& key) const {
    const QJsonValue value = present(key);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    return readString(value, pathOf(key));
}

bool APIJsonReader::boolean(const QString& key) const {
    return readBoolean(required(key), pathOf(key));
}

std::optional<bool> APIJsonReader::optionalBoolean(const QString& key) const {
    const QJsonValue value = present(key);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    return readBoolean(value, pathOf(key));
}

qint64 APIJsonReader::integer(const QString& key) const {
    return readInteger(required(key), pathOf(key));
}

std::optional<qint64> APIJsonReader::optionalInteger(const QString& key) const {
    const QJsonValue value = present(key);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    // A present member that is not a whole number, such as 1.5, throws here and is not taken as
    // absent.
    return readInteger(value, pathOf(key));
}

double APIJsonReader::number(const QString& key) const {
    return readNumber(required(key), pathOf(key));
}

std::optional<double> APIJsonReader::optionalNumber(const QString& key) const {
    const QJsonValue value = present(key);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    return readNumber(value, pathOf(key));
}

QDateTime APIJsonReader::date(const QString& key) const {
    return readDate(required(key), pathOf(key));
}

std::optional<QDateTime> APIJsonReader::optionalDate(const QString& key) const {
    const QJsonValue value = present(key);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    return readDate(value, pathOf(key));
}

QUrl APIJsonReader::url(const QString& key) const {
    return readUrl(required(key), pathOf(key));
}

std::optional<QUrl> APIJsonReader::optionalUrl(const QString& key) const {
    const QJsonValue value = present(key);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    return readUrl(value, pathOf(key));
}

// Checks only that the member is an array; the elements come back unconverted, for the caller to
// check.
QJsonArray APIJsonReader::array(const QString& key) const {
    return readArray(required(key), pathOf(key));
}

} // namespace corvel
