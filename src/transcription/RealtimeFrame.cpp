/*
 * Decodes the JSON bytes of one server frame into a RealtimeFrame. decode() checks the top level,
 * then reads members through two families of helpers: strict ones throw Malformed on a wrong type,
 * loose ones return nothing. A Malformed thrown deep inside an array still reaches the catch in
 * decode() and discards the whole frame, so callers never see a half-read one. That split lets a
 * wrong counter cost only itself, while a wrong text, turn or token costs the frame.
 */
#include "transcription/RealtimeFrame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace corvel {

namespace {

// Thrown inside decoding when a member that must be well-formed is not.
struct Malformed {};

// Optional members of tokens and turns: missing or null is absent, another type is malformed.
std::optional<QString> strictString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw Malformed{};
    return value.toString();
}

std::optional<double> strictNumber(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        throw Malformed{};
    return value.toDouble();
}

// Missing and null are malformed here too, unlike in strictString; an empty string passes.
QString requiredString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw Malformed{};
    return value.toString();
}

// Lenient members: anything but the right type reads as absent.
std::optional<QString> looseString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<double> looseNumber(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

// JSON numbers are read as doubles, so 1.5 counts as absent and 48000.0 gives 48000. The sign is
// not checked: -2 comes back as -2.
std::optional<qint64> looseInteger(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Whole numbers only, within the range a double holds exactly.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<bool> looseBool(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

// Arrays of objects: missing or null is absent; anything else malformed is fatal.
template <typename Element, typename Read>
std::optional<QList<Element>> objectArray(const QJsonObject& object, const QString& key, Read read) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray())
        throw Malformed{};
    // An empty array leaves this list empty but present, unlike a missing key.
    QList<Element> elements;
    for (const QJsonValue& element : value.toArray()) {
        // One element of another type, even null, rejects the entire frame instead of being
        // skipped.
        if (!element.isObject())
            throw Malformed{};
        elements.append(read(element.toObject()));
    }
    return elements;
}

RealtimeFrame::Token readToken(const QJsonObject& object) {
    RealtimeFrame::Token token;
    token.text = requiredString(object, QStringLiteral("text"));
    token.speaker = strictString(object, QStringLiteral("speaker"));
    token.startTime = strictNumber(object, QStringLiteral("start_time"));
    token.endTime = strictNumber(object, QStringLiteral("end_time"));
    // is_final has no default: a token without it, or with null, is malformed, so isFinal in a
    // decoded token always reflects what the service sent.
    const QJsonValue isFinal = object.value(QStringLiteral("is_final"));
    if (!isFinal.isBool())
        throw Malformed{};
    token.isFinal = isFinal.toBool();
    return token;
}

// Turns carry no final flag, so text is the only member they need; the speaker and both times may
// be absent.
RealtimeFrame::Turn readTurn(const QJsonObject& object) {
    RealtimeFrame::Turn turn;
    turn.speaker = strictString(object, QStringLiteral("speaker"));
    turn.text = requiredString(object, QStringLiteral("text"));
    turn.startTime = strictNumber(object, QStringLiteral("start_time"));
    turn.endTime = strictNumber(object, QStringLiteral("end_time"));
    return turn;
}

} // namespace

std::optional<RealtimeFrame> RealtimeFrame::decode(const QByteArray& bytes) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Valid JSON whose top level is an array is refused as well, because the members are looked up
    // on an object.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    try {
        RealtimeFrame frame;
        frame.type = requiredString(object, QStringLiteral("type"));
        frame.speakerTurns = objectArray<Turn>(object, QStringLiteral("speaker_turns"), readTurn);
        frame.tokens = objectArray<Token>(object, QStringLiteral("tokens"), readToken);
        const QJsonValue error = object.value(QStringLiteral("error"));
        // An object fills frame.error even when empty: {} gives an error with four absent fields.
        // The fields inside are loose, so a numeric code reads as absent while the error itself
        // still stands; a plain string in place of the object is malformed.
        if (error.isObject()) {
            const QJsonObject e = error.toObject();
            frame.error =
                FrameError{looseString(e, QStringLiteral("code")), looseString(e, QStringLiteral("message")),
                           looseString(e, QStringLiteral("quota_window")),
                           looseNumber(e, QStringLiteral("retry_after"))};
        } else if (!error.isUndefined() && !error.isNull()) {
            throw Malformed{};
        }
        // Absent stays absent here rather than becoming false;
        // RealtimeSessionErrors::sessionErrorForFrame treats both alike.
        const QJsonValue recoverable = object.value(QStringLiteral("recoverable"));
        if (recoverable.isBool())
            frame.recoverable = recoverable.toBool();
        else if (!recoverable.isUndefined() && !recoverable.isNull())
            throw Malformed{};
        frame.acceptedBytes = looseInteger(object, QStringLiteral("accepted_bytes"));
        frame.audioStored = looseBool(object, QStringLiteral("audio_stored"));
        frame.storedBytes = looseInteger(object, QStringLiteral("stored_bytes"));
        frame.liveFromBytes = looseInteger(object, QStringLiteral("live_from_bytes"));
        frame.throughBytes = looseInteger(object, QStringLiteral("through_bytes"));
        // Zero and negative limits are dropped like a missing one, so a maxCatchUpSeconds present
        // after decoding is finite and above zero.
        const std::optional<double> catchUp = looseNumber(object, QStringLiteral("max_catch_up_seconds"));
        if (catchUp && std::isfinite(*catchUp) && *catchUp > 0)
            frame.maxCatchUpSeconds = catchUp;
        return frame;
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

} // namespace corvel
