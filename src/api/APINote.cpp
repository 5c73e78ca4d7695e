/*
 * Decodes a note in two ways and encodes it back to JSON. fromJson() reads a parsed value and
 * throws on a bad member. fromJsonBytes() walks the raw body, cuts out the transcript for that
 * type's own byte decoder and gives the other members to Qt's parser as a small rebuilt object; a
 * body it cannot handle yields no value, so the caller can fall back to the general way. Both end
 * in readNote(), which gets the transcript from a callback, so the rules for the other members
 * exist once.
 */
#include "api/APINote.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"
#include "api/APIJsonScanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVarLengthArray>

#include <algorithm>
#include <functional>

namespace corvel {

namespace {

// An empty list gives an empty array, which keeps it distinct from an absent list, for which
// toJson() writes no key.
template <class T>
QJsonArray arrayOf(const QList<T>& items) {
    QJsonArray array;
    for (const T& item : items) {
        array.append(item.toJson());
    }
    return array;
}

// The members of a note other than its transcript; `transcript` is what stands for it.
APINote readNote(const APIJsonReader& reader,
                 const std::function<std::optional<APITranscript>()>& transcript) {
    APINote note;
    note.id = reader.string(QStringLiteral("id"));
    note.title = reader.string(QStringLiteral("title"));
    // Called at this place so that, in fromJson(), a bad transcript is reported after a bad id or
    // title and before the members below.
    note.transcript = transcript();
    note.summary = reader.optionalRecord<APISummary>(QStringLiteral("summary"));
    note.chat = reader.optionalList<APINoteChatTurn>(QStringLiteral("chat"));
    note.clientID = reader.optionalString(QStringLiteral("client_id"));
    note.startedAt = reader.date(QStringLiteral("started_at"));
    note.durationSeconds = reader.number(QStringLiteral("duration_seconds"));
    note.updatedAt = reader.date(QStringLiteral("updated_at"));
    note.assistantRuns = reader.optionalList<APIAssistantRun>(QStringLiteral("assistant_runs"));
    note.audioURL = reader.optionalUrl(QStringLiteral("audio_url"));
    // The raw member goes to the decoder, so null and a missing key have to be filtered out first.
    if (reader.hasValue(QStringLiteral("audio_format"))) {
        note.audioFormat = decodeAPIAudioFormat(reader.raw(QStringLiteral("audio_format")),
                                                reader.pathOf(QStringLiteral("audio_format")));
    }
    note.groupID = reader.optionalString(QStringLiteral("group_id"));
    if (reader.hasValue(QStringLiteral("summary_status"))) {
        note.summaryStatus = decodeAPISummaryStatus(reader.raw(QStringLiteral("summary_status")),
                                                    reader.pathOf(QStringLiteral("summary_status")));
    }
    return note;
}

} // namespace

APINote APINote::fromJson(const QJsonValue& json, const QString& path) {
    // Members are read in the service's coding order, so the first failure reported is the one
    // its own decoder would report.
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return readNote(reader,
                    [&reader] { return reader.optionalRecord<APITranscript>(QStringLiteral("transcript")); });
}

std::optional<APINote> APINote::fromJsonBytes(QByteArrayView body) {
    APIJsonScanner scanner(body);
    if (!scanner.beginObject()) {
        return std::nullopt;
    }
    std::optional<APIJsonScanner::Value> transcript;
    // Every other member as written, for the parser: a document of a few small members.
    QByteArray rest("{");
    // Views into `body`, not copies; up to 16 keys fit without a heap allocation.
    QVarLengthArray<QByteArrayView, 16> keys;
    QByteArrayView key;
    while (scanner.nextMember(key)) {
        const std::optional<APIJsonScanner::Value> value = scanner.value();
        // A repeated key ends this path, which leaves the choice between the occurrences to the
        // general decoder.
        if (!value || std::find(keys.cbegin(), keys.cend(), key) != keys.cend()) {
            return std::nullopt;
        }
        keys.append(key);
        if (key == "transcript") {
            transcript = value;
            continue;
        }
        // `rest` starts as a lone brace, so a size above 1 means a member is already in it.
        // Counting the keys would not do, as the transcript is left out: id, transcript and title
        // need just one comma.
        if (rest.size() > 1) {
            rest.append(',');
        }
        rest.append('"').append(key).append("\":").append(value->bytes);
    }
    // The loop also ends when the scanner fails, and atEnd() is false then, so this catches both a
    // broken object and bytes after it.
    if (!scanner.atEnd()) {
        return std::nullopt;
    }
    rest.append('}');
    QJsonParseError error;
    const QJsonDocument others = QJsonDocument::fromJson(rest, &error);
    // This is where numbers, escaped strings and nested values get checked; the scanner has only
    // found where they end.
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    std::optional<APITranscript> scannedTranscript;
    // A null transcript is treated like a missing one, as optionalRecord() does in fromJson().
    if (transcript && transcript->kind != APIJsonScanner::Value::Kind::null) {
        scannedTranscript = APITranscript::fromJsonBytes(transcript->bytes);
        // Has to be checked here: readNote() takes an empty optional as a note without a
        // transcript, so a failed decode would lose it silently.
        if (!scannedTranscript) {
            return std::nullopt;
        }
    }
    try {
        const APIJsonReader reader = APIJsonReader::object(others.object(), QString());
        // The callback moves the transcript out, so it is good for one call, which is all
        // readNote() makes.
        return readNote(reader, [&scannedTranscript] { return std::move(scannedTranscript); });
    } catch (const APIDecodingError&) {
        // The message is dropped; a caller that wants the reason gets it by decoding through
        // fromJson().
        return std::nullopt;
    }
}

QJsonObject APINote::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("title"), title);
    if (transcript) {
        json.insert(QStringLiteral("transcript"), transcript->toJson());
    }
    if (summary) {
        json.insert(QStringLiteral("summary"), summary->toJson());
    }
    if (chat) {
        json.insert(QStringLiteral("chat"), arrayOf(*chat));
    }
    if (clientID) {
        json.insert(QStringLiteral("client_id"), *clientID);
    }
    json.insert(QStringLiteral("started_at"), APIDateCoding::encodePrecise(startedAt));
    json.insert(QStringLiteral("duration_seconds"), durationSeconds);
    json.insert(QStringLiteral("updated_at"), APIDateCoding::encodePrecise(updatedAt));
    if (assistantRuns) {
        json.insert(QStringLiteral("assistant_runs"), arrayOf(*assistantRuns));
    }
    if (audioURL) {
        // FullyEncoded keeps the percent-encoding and gives pure ASCII, where the default format
        // may decode parts for display.
        json.insert(QStringLiteral("audio_url"), audioURL->toString(QUrl::FullyEncoded));
    }
    if (audioFormat) {
        json.insert(QStringLiteral("audio_format"), apiAudioFormatRawValue(*audioFormat));
    }
    if (groupID) {
        json.insert(QStringLiteral("group_id"), *groupID);
    }
    if (summaryStatus) {
        json.insert(QStringLiteral("summary_status"), apiSummaryStatusRawValue(*summaryStatus));
    }
    return json;
}

} // namespace corvel
