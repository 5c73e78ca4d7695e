/*
 * Reads and writes a note's transcript, with two ways in. fromJson works on a parsed value through
 * the general reader, while fromJsonBytes walks the raw bytes once with an APIJsonScanner, passing
 * the same scanner down to scanTurns and scanTurn so that each continues where the last one
 * stopped. The byte route gives up with none at the first doubt, and its caller must then use
 * fromJson. Both routes have to agree on what they accept, so a new member must be added to each.
 */
#include "api/APITranscript.h"

#include "api/APIEnumTable.h"
#include "api/APIJsonReader.h"
#include "api/APIJsonScanner.h"

#include <QJsonArray>

namespace corvel {

namespace {

// There is no `unknown` here, so an unlisted status is refused by fromJson and gives none in
// fromJsonBytes.
const APIEnumTable<APITranscript::Status, 2> kStatuses("Status",
                                                       {{{APITranscript::Status::provisional, "provisional"},
                                                         {APITranscript::Status::final, "final"}}});

using ScannedValue = std::optional<APIJsonScanner::Value>;

bool absentOrNull(const ScannedValue& value) {
    return !value || value->kind == APIJsonScanner::Value::Kind::null;
}

// A turn's optional time: absent or null is none; false when it is there but not a number read
// exactly as the parser would.
bool readTime(const ScannedValue& value, std::optional<double>& time) {
    if (absentOrNull(value)) {
        return true;
    }
    time = APIJsonScanner::number(*value);
    return time.has_value();
}

// Reads one turn object in two steps: first it collects the raw values of the four known members
// in whatever order they come, then it decodes them. None means the whole transcript is left to
// the general decoder.
std::optional<APISpeakerTurn> scanTurn(APIJsonScanner& scanner) {
    if (!scanner.beginObject()) {
        return std::nullopt;
    }
    ScannedValue speaker;
    ScannedValue text;
    ScannedValue startTime;
    ScannedValue endTime;
    QByteArrayView key;
    while (scanner.nextMember(key)) {
        ScannedValue value = scanner.value();
        if (!value) {
            return std::nullopt;
        }
        ScannedValue* slot = key == "speaker"      ? &speaker
                             : key == "text"       ? &text
                             : key == "start_time" ? &startTime
                             : key == "end_time"   ? &endTime
                                                   : nullptr;
        // A member not read here, say "confidence", is still checked, so malformed JSON inside it
        // cannot slip through just because it is skipped.
        if (slot == nullptr) {
            if (!APIJsonScanner::isValid(*value)) {
                return std::nullopt;
            }
        } else if (*slot) {
            return std::nullopt; // which of two counts is the general decoder's to say
        } else {
            *slot = value;
        }
    }
    // The loop ends both at the closing brace and on a scanner error; failed() tells the two
    // apart.
    if (scanner.failed() || !speaker || !text) {
        return std::nullopt;
    }
    APISpeakerTurn turn;
    std::optional<QString> speakerText = APIJsonScanner::text(*speaker);
    std::optional<QString> turnText = APIJsonScanner::text(*text);
    if (!speakerText || !turnText || !readTime(startTime, turn.startTime) ||
        !readTime(endTime, turn.endTime)) {
        return std::nullopt;
    }
    turn.speaker = std::move(*speakerText);
    turn.text = std::move(*turnText);
    return turn;
}

// Appends turns as they are read, so after a false result the list may hold the first few; the
// caller must discard it.
bool scanTurns(APIJsonScanner& scanner, QList<APISpeakerTurn>& turns) {
    if (!scanner.beginArray()) {
        return false;
    }
    while (scanner.nextElement()) {
        std::optional<APISpeakerTurn> turn = scanTurn(scanner);
        if (!turn) {
            return false;
        }
        turns.append(std::move(*turn));
    }
    return !scanner.failed();
}

} // namespace

QString APITranscript::statusRawValue(Status status) {
    return kStatuses.rawValue(status);
}

APITranscript APITranscript::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APITranscript transcript;
    transcript.status =
        kStatuses.decodeStrict(reader.raw(QStringLiteral("status")), reader.pathOf(QStringLiteral("status")));
    transcript.speakerTurns = reader.list<APISpeakerTurn>(QStringLiteral("speaker_turns"));
    return transcript;
}

// Both members are required and may come in either order, each just once.
std::optional<APITranscript> APITranscript::fromJsonBytes(QByteArrayView bytes) {
    APIJsonScanner scanner(bytes);
    if (!scanner.beginObject()) {
        return std::nullopt;
    }
    std::optional<Status> status;
    std::optional<QList<APISpeakerTurn>> turns;
    QByteArrayView key;
    while (scanner.nextMember(key)) {
        // Must be handled before scanner.value() below, because scanTurns consumes the array
        // itself. The `continue` then goes straight to the next member.
        if (key == "speaker_turns") {
            if (turns) {
                return std::nullopt;
            }
            // Set before scanning so that an empty array gives an engaged, empty list, which the
            // final check tells apart from a missing member.
            turns.emplace();
            if (!scanTurns(scanner, *turns)) {
                return std::nullopt;
            }
            continue;
        }
        const ScannedValue value = scanner.value();
        if (!value) {
            return std::nullopt;
        }
        if (key == "status") {
            // A second status is turned into none on purpose: with `status` already set, `raw`
            // stays empty, which clears `status` and ends the read, even if both texts are
            // "final". A value that is no string or not in the table ends the same way.
            const std::optional<QString> raw = status ? std::nullopt : APIJsonScanner::text(*value);
            status = raw ? kStatuses.fromRawValue(*raw) : std::nullopt;
            if (!status) {
                return std::nullopt;
            }
        } else if (!APIJsonScanner::isValid(*value)) {
            return std::nullopt;
        }
    }
    // Anything left after the object also gives none, so the bytes must hold the transcript object
    // and nothing more.
    if (!scanner.atEnd() || !status || !turns) {
        return std::nullopt;
    }
    return APITranscript{*status, std::move(*turns)};
}

QJsonObject APITranscript::toJson() const {
    QJsonArray turns;
    for (const APISpeakerTurn& turn : speakerTurns) {
        turns.append(turn.toJson());
    }
    return QJsonObject{{QStringLiteral("status"), statusRawValue(status)},
                       {QStringLiteral("speaker_turns"), turns}};
}

} // namespace corvel
