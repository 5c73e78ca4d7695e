/*
 * Turns a recording's marker into JSON bytes and back. `forSession` fills a marker when a
 * recording starts, `encoded` writes it out, and `decode` reads it through small typed readers
 * that throw `Unreadable` on a value of the wrong type. That exception stays inside `decode`,
 * which answers with nothing instead. The writer and the reader spell the keys separately, so a
 * key renamed in one must be renamed in the other.
 */
#include "recording/ActiveRecordingMarker.h"

#include "foundation/Text.h"
#include "recording/RecordingSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace corvel {
namespace {

// Thrown inside decoding only; `decode` turns it into "not a marker".
struct Unreadable {};

// A missing key gives an undefined value, which is no string either, so missing, null and mistyped
// all end in the same throw. An empty string passes.
QString requiredString(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw Unreadable{};
    return value.toString();
}

// Missing and null both mean absent. A present value of another type rejects the whole marker
// instead of being dropped quietly.
std::optional<QString> optionalString(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw Unreadable{};
    return value.toString();
}

qint64 integerOrZero(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble())
        throw Unreadable{};
    // QJsonValue keeps integers exactly; a number with a fraction, or beyond 64 bits, is no count.
    const QVariant number = value.toVariant();
    // A number held as a 64-bit integer is returned as it is, without a detour through double,
    // which would round large values.
    if (number.typeId() == QMetaType::LongLong)
        return number.toLongLong();
    // A whole number that arrives as a double still counts. 2.5 is refused because its truncation,
    // 2, differs from it.
    const double real = value.toDouble();
    if (!std::isfinite(real) || std::trunc(real) != real || std::fabs(real) > 9.0e18)
        throw Unreadable{};
    // The 9.0e18 bound lies below the largest qint64, about 9.22e18, so this cast stays in range;
    // out of range it would be undefined behaviour.
    return static_cast<qint64>(real);
}

// One element that is not a string rejects the whole list, and with it the marker; no shortened
// list is returned.
QStringList stringsOrEmpty(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw Unreadable{};
    QStringList strings;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isString())
            throw Unreadable{};
        strings.append(element.toString());
    }
    return strings;
}

// Leaves the key out rather than writing null. A present but empty text is written, so it stays
// distinct from an absent one after a round trip.
void insertIfPresent(QJsonObject& object, QLatin1String key, const std::optional<QString>& value) {
    if (value)
        object.insert(key, *value);
}

} // namespace

// The identifiers come from the caller and the rest from the session. The server note and repair
// fields keep their defaults: absent, with zero attempts.
ActiveRecordingMarker ActiveRecordingMarker::forSession(const RecordingSession& session,
                                                        const QUuid& meetingID,
                                                        const std::optional<QString>& ownerID) {
    ActiveRecordingMarker marker;
    marker.ownerID = ownerID;
    marker.meetingID = meetingID;
    marker.audioPath = session.finalAudioURL;
    marker.startedAt = session.startedAt;
    marker.outputDeviceName = session.outputDevice.name;
    marker.microphoneDeviceName = session.micDevice.name;
    marker.systemDeviceName = session.systemDevice.name;
    marker.audioQuality = session.audioQuality;
    marker.plannedTitle = session.plannedTitle;
    marker.attendeeNames = session.attendeeNames;
    return marker;
}

// The name depends on the identifier alone, so a meeting has one file and a later write replaces
// the earlier one.
QString ActiveRecordingMarker::fileName(const QUuid& meetingID) {
    return text::uuidText(meetingID, text::LetterCase::Upper) + QStringLiteral(".json");
}

QByteArray ActiveRecordingMarker::encoded() const {
    QJsonObject object; // keeps its keys sorted, which is the order the file wants
    object.insert(QLatin1String("attendeeNames"), QJsonArray::fromStringList(attendeeNames));
    object.insert(QLatin1String("audioPath"), audioPath);
    object.insert(QLatin1String("audioQuality"), rawValue(audioQuality));
    object.insert(QLatin1String("meetingID"), text::uuidText(meetingID, text::LetterCase::Upper));
    object.insert(QLatin1String("microphoneDeviceName"), microphoneDeviceName);
    object.insert(QLatin1String("outputDeviceName"), outputDeviceName);
    insertIfPresent(object, QLatin1String("ownerID"), ownerID);
    insertIfPresent(object, QLatin1String("plannedTitle"), plannedTitle);
    object.insert(QLatin1String("repairAttempts"), repairAttempts);
    insertIfPresent(object, QLatin1String("repairJobID"), repairJobID);
    // Written through the raw-value mapping that `decode` reverses, so both directions must know
    // the same set of values.
    if (repairUploadIntent)
        object.insert(QLatin1String("repairUploadIntent"),
                      recordingUploadIntentRawValue(*repairUploadIntent));
    insertIfPresent(object, QLatin1String("serverNoteID"), serverNoteID);
    object.insert(QLatin1String("startedAt"), text::formatISO8601(startedAt));
    object.insert(QLatin1String("systemDeviceName"), systemDeviceName);

    // Outside strings JSON has no "/", so escaping every one in the output touches only texts.
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // "/a/b.wav" is written as "\/a\/b.wav". JSON defines "\/" as an escape for "/", so the parser
    // restores the path and `decode` needs no step of its own.
    bytes.replace("/", "\\/");
    return bytes;
}

std::optional<ActiveRecordingMarker> ActiveRecordingMarker::decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Empty or cut-off bytes fail to parse, and a top-level array parses but is no object; both
    // end here before a key is read.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    try {
        ActiveRecordingMarker marker;
        marker.ownerID = optionalString(object, QLatin1String("ownerID"));
        marker.serverNoteID = optionalString(object, QLatin1String("serverNoteID"));
        marker.repairJobID = optionalString(object, QLatin1String("repairJobID"));
        marker.repairAttempts = integerOrZero(object, QLatin1String("repairAttempts"));
        // An absent intent is fine, but an unknown one rejects the marker, so it cannot pass for a
        // marker without an intent.
        if (const auto intent = optionalString(object, QLatin1String("repairUploadIntent"))) {
            marker.repairUploadIntent = recordingUploadIntentFromRawValue(*intent);
            if (!marker.repairUploadIntent)
                return std::nullopt;
        }
        const auto meetingID = text::parseUUID(requiredString(object, QLatin1String("meetingID")));
        if (!meetingID)
            return std::nullopt;
        marker.meetingID = *meetingID;
        marker.audioPath = requiredString(object, QLatin1String("audioPath"));
        const auto startedAt = text::parseISO8601(requiredString(object, QLatin1String("startedAt")),
                                                  text::FractionalSeconds::Forbidden);
        if (!startedAt)
            return std::nullopt;
        marker.startedAt = *startedAt;
        marker.outputDeviceName = requiredString(object, QLatin1String("outputDeviceName"));
        marker.microphoneDeviceName = requiredString(object, QLatin1String("microphoneDeviceName"));
        marker.systemDeviceName = requiredString(object, QLatin1String("systemDeviceName"));
        // Without this key the marker keeps the struct's default quality; only an unknown text is
        // refused.
        if (const auto quality = optionalString(object, QLatin1String("audioQuality"))) {
            const auto parsed = audioQualityFromRawValue(*quality);
            if (!parsed)
                return std::nullopt;
            marker.audioQuality = *parsed;
        }
        marker.plannedTitle = optionalString(object, QLatin1String("plannedTitle"));
        marker.attendeeNames = stringsOrEmpty(object, QLatin1String("attendeeNames"));
        return marker;
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

} // namespace corvel
