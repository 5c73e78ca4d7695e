/*
 * Reads and writes the provenance record of a transcript, both as a JSON object and as the
 * one-line text kept in the note file. The text functions wrap the object functions: writing
 * serialises the object compactly, and reading parses the text, decodes the object and turns a
 * decoding error into an empty result. The small helpers at the top add the checks the JSON reader
 * does not make itself, for UUIDs, int range and enum texts, and report failures under the path of
 * the offending key.
 */
#include "transcription/TranscriptRevisionMetadata.h"

#include "api/APIJsonReader.h"
#include "foundation/Text.h"
#include "transcription/TranscriptRecordHashing.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <limits>

namespace corvel {

namespace {

// Relies on fail() throwing, since the optional is dereferenced right after the check; the two
// helpers below do the same.
QUuid readUUID(const APIJsonReader& reader, const QString& key) {
    const std::optional<QUuid> uuid = text::parseUUID(reader.string(key));
    if (!uuid)
        APIJsonReader::fail(reader.pathOf(key), QStringLiteral("not a UUID"));
    return *uuid;
}

int readInt(const APIJsonReader& reader, const QString& key) {
    const qint64 value = reader.integer(key);
    // The reader delivers 64 bits, so the range is checked before narrowing: 2147483648 is
    // rejected instead of wrapping to a negative number.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        APIJsonReader::fail(reader.pathOf(key), QStringLiteral("out of range"));
    return static_cast<int>(value);
}

// The enum type is deduced from the parser passed in, so one helper serves both source and status.
template <class Enum>
Enum readRaw(const APIJsonReader& reader, const QString& key, std::optional<Enum> (*parse)(const QString&)) {
    const std::optional<Enum> value = parse(reader.string(key));
    if (!value)
        APIJsonReader::fail(reader.pathOf(key), QStringLiteral("unknown value"));
    return *value;
}

} // namespace

QJsonObject TranscriptRevisionMetadata::toJson() const {
    QJsonObject json{{QStringLiteral("meetingID"), text::uuidText(meetingID)},
                     {QStringLiteral("revision"), revision},
                     {QStringLiteral("source"), rawValue(source)},
                     {QStringLiteral("createdAt"), text::formatISO8601(createdAt)},
                     {QStringLiteral("providerType"), providerType},
                     {QStringLiteral("model"), model},
                     {QStringLiteral("distinctSpeakerCount"), distinctSpeakerCount},
                     {QStringLiteral("realtimeInterrupted"), realtimeInterrupted},
                     {QStringLiteral("finalizationStatus"), rawValue(finalizationStatus)}};
    // Absent optionals get no key at all, not a null.
    if (finalizationJobID)
        json.insert(QStringLiteral("finalizationJobID"), text::uuidText(*finalizationJobID));
    if (serverNoteID)
        json.insert(QStringLiteral("serverNoteID"), *serverNoteID);
    return json;
}

TranscriptRevisionMetadata TranscriptRevisionMetadata::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    TranscriptRevisionMetadata metadata;
    metadata.meetingID = readUUID(reader, QStringLiteral("meetingID"));
    metadata.revision = readInt(reader, QStringLiteral("revision"));
    metadata.source = readRaw(reader, QStringLiteral("source"), &transcriptSource);
    const QString createdAt = QStringLiteral("createdAt");
    // Fractional seconds are refused because the stored form has whole seconds only: a time ending
    // in "12.5Z" fails where "12Z" passes.
    const std::optional<QDateTime> date =
        text::parseISO8601(reader.string(createdAt), text::FractionalSeconds::Forbidden);
    if (!date)
        APIJsonReader::fail(reader.pathOf(createdAt), QStringLiteral("not a date with whole seconds"));
    metadata.createdAt = *date;
    metadata.providerType = reader.string(QStringLiteral("providerType"));
    metadata.model = reader.string(QStringLiteral("model"));
    metadata.distinctSpeakerCount = readInt(reader, QStringLiteral("distinctSpeakerCount"));
    metadata.realtimeInterrupted = reader.boolean(QStringLiteral("realtimeInterrupted"));
    metadata.finalizationStatus =
        readRaw(reader, QStringLiteral("finalizationStatus"), &transcriptFinalizationStatus);
    // The job ID may be absent, but one that is present must be a valid UUID; a malformed one
    // fails the whole record instead of being dropped.
    if (reader.hasValue(QStringLiteral("finalizationJobID")))
        metadata.finalizationJobID = readUUID(reader, QStringLiteral("finalizationJobID"));
    metadata.serverNoteID = reader.optionalString(QStringLiteral("serverNoteID"));
    return metadata;
}

// Compact output has no line breaks, and JSON escapes those inside strings, so the result stays on
// one line whatever the fields contain.
QByteArray TranscriptRevisionMetadata::storedText() const {
    // QJsonObject keeps its keys sorted, and QJsonDocument leaves "/" unescaped.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<TranscriptRevisionMetadata> TranscriptRevisionMetadata::fromStoredText(QByteArrayView text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &error);
    // Text can be valid JSON and still be no record: an array such as [] parses without error but
    // is refused here.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // Only decoding errors become an empty result; any other exception passes through to the
    // caller.
    try {
        return fromJson(document.object());
    } catch (const APIDecodingError&) {
        return std::nullopt;
    }
}

// Covers the fields that the defaulted equality compares, so equal records hash alike. Leaving a
// new field out would keep that true and only add collisions; hashing something equality ignores
// would break it.
size_t qHash(const TranscriptRevisionMetadata& metadata, size_t seed) noexcept {
    seed =
        qHashMulti(seed, metadata.meetingID, metadata.revision, static_cast<int>(metadata.source),
                   metadata.createdAt, metadata.providerType, metadata.model, metadata.distinctSpeakerCount,
                   metadata.realtimeInterrupted, static_cast<int>(metadata.finalizationStatus));
    seed = hashOptional(seed, metadata.finalizationJobID);
    return hashOptional(seed, metadata.serverNoteID);
}

} // namespace corvel
