/*
 * Converts one listed recording between the service's JSON and APIRecordingItem. Reading goes
 * through an APIJsonReader built from the value and its path, and the two tables at the top
 * translate the enumerations in both directions. A text the tables do not list is read as
 * `unknown` and is not kept. Optional members without a value stay empty and are left out again on
 * writing, so the output keeps the shape fromJson reads.
 */
#include "api/APIRecordingItem.h"

#include "api/APIDateCoding.h"
#include "api/APIEnumTable.h"
#include "api/APIJsonReader.h"

namespace corvel {

namespace {

// `unknown` has a row of its own so that an unrecognised state can still be written. For example
// "paused" is read as `unknown`, written as "unknown" and read as `unknown` again. A new
// enumerator needs a row here and a larger count in the template argument.
const APIEnumTable<APIRecordingItem::State, 5> kStates("State",
                                                       {{{APIRecordingItem::State::recording, "recording"},
                                                         {APIRecordingItem::State::processing, "processing"},
                                                         {APIRecordingItem::State::ready, "ready"},
                                                         {APIRecordingItem::State::failed, "failed"},
                                                         {APIRecordingItem::State::unknown, "unknown"}}});

const APIEnumTable<APIRecordingItem::AutoRecovery, 4>
    kRecoveries("AutoRecovery", {{{APIRecordingItem::AutoRecovery::pending, "pending"},
                                  {APIRecordingItem::AutoRecovery::exhausted, "exhausted"},
                                  {APIRecordingItem::AutoRecovery::unavailable, "unavailable"},
                                  {APIRecordingItem::AutoRecovery::unknown, "unknown"}}});

// Reads a required UUID in its plain hyphenated form. QUuid::fromString also takes text in braces
// and returns a null UUID for text it cannot parse, so both the length and the result are tested:
// an id of 36 characters passes, while the same id in braces has 38 and is refused.
QUuid readUuid(const APIJsonReader& reader, const QString& key) {
    const QString text = reader.string(key);
    const QUuid uuid = QUuid::fromString(text);
    if (text.size() != 36 || uuid.isNull()) {
        // The return below relies on this call not coming back; otherwise an invalid id would end
        // up in the item.
        APIJsonReader::fail(reader.pathOf(key),
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    }
    return uuid;
}

} // namespace

QString APIRecordingItem::stateRawValue(State state) {
    return kStates.rawValue(state);
}

QString APIRecordingItem::autoRecoveryRawValue(AutoRecovery recovery) {
    return kRecoveries.rawValue(recovery);
}

// An empty autoRecovery compares unequal to `pending`, so a failed recording without that member
// gives false, as does a pending recovery on a recording in another state.
bool APIRecordingItem::isAutoRecoveryPending() const {
    return state == State::failed && autoRecovery == AutoRecovery::pending;
}

APIRecordingItem APIRecordingItem::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIRecordingItem item;
    item.title = reader.optionalString(QStringLiteral("title"));
    // The result is discarded: the call serves only to report a required string that has no value.
    // The lenient decoding below is meant for unlisted texts, not for an absent state.
    if (!reader.hasValue(QStringLiteral("state"))) {
        reader.string(QStringLiteral("state"));
    }
    item.state = kStates.decodeLenient(reader.raw(QStringLiteral("state")),
                                       reader.pathOf(QStringLiteral("state")), State::unknown);
    item.dismissed = reader.boolean(QStringLiteral("dismissed"));
    item.recoverable = reader.boolean(QStringLiteral("recoverable"));
    // Without a value the optional stays empty, meaning no failure was named. An unlisted text
    // instead gives `unknown`, meaning there was a failure of a kind not known here.
    if (reader.hasValue(QStringLiteral("error"))) {
        item.error = APIRecordingFinalizationStatus::decodeFailure(reader.raw(QStringLiteral("error")),
                                                                   reader.pathOf(QStringLiteral("error")));
    }
    item.clientID = readUuid(reader, QStringLiteral("client_id"));
    item.noteID = reader.optionalString(QStringLiteral("note_id"));
    item.durationSeconds = reader.optionalNumber(QStringLiteral("duration_seconds"));
    item.audioAvailable = reader.boolean(QStringLiteral("audio_available"));
    item.acceptedBytes = reader.integer(QStringLiteral("accepted_bytes"));
    item.startedAt = reader.date(QStringLiteral("started_at"));
    item.updatedAt = reader.date(QStringLiteral("updated_at"));
    item.errorMessage = reader.optionalString(QStringLiteral("error_message"));
    item.sourceClientID = reader.optionalString(QStringLiteral("source_client_id"));
    // Kept as an optional so that an absent member stays distinct from an explicit false, which
    // toJson writes out again.
    item.noteDeleted = reader.optionalBoolean(QStringLiteral("note_deleted"));
    if (reader.hasValue(QStringLiteral("auto_recovery"))) {
        item.autoRecovery =
            kRecoveries.decodeLenient(reader.raw(QStringLiteral("auto_recovery")),
                                      reader.pathOf(QStringLiteral("auto_recovery")), AutoRecovery::unknown);
    }
    return item;
}

QJsonObject APIRecordingItem::toJson() const {
    QJsonObject json;
    if (title) {
        json.insert(QStringLiteral("title"), *title);
    }
    json.insert(QStringLiteral("state"), stateRawValue(state));
    json.insert(QStringLiteral("dismissed"), dismissed);
    json.insert(QStringLiteral("recoverable"), recoverable);
    if (error) {
        json.insert(QStringLiteral("error"), APIRecordingFinalizationStatus::failureRawValue(*error));
    }
    // QUuid prints lower-case digits, so upper case has to be asked for. Reading ignores case, but
    // whoever compares the written text must expect this form; the repair claim sends its client
    // id in lower case.
    json.insert(QStringLiteral("client_id"), clientID.toString(QUuid::WithoutBraces).toUpper());
    if (noteID) {
        json.insert(QStringLiteral("note_id"), *noteID);
    }
    if (durationSeconds) {
        json.insert(QStringLiteral("duration_seconds"), *durationSeconds);
    }
    json.insert(QStringLiteral("audio_available"), audioAvailable);
    json.insert(QStringLiteral("accepted_bytes"), acceptedBytes);
    json.insert(QStringLiteral("started_at"), APIDateCoding::encodePrecise(startedAt));
    json.insert(QStringLiteral("updated_at"), APIDateCoding::encodePrecise(updatedAt));
    if (errorMessage) {
        json.insert(QStringLiteral("error_message"), *errorMessage);
    }
    if (sourceClientID) {
        json.insert(QStringLiteral("source_client_id"), *sourceClientID);
    }
    if (noteDeleted) {
        json.insert(QStringLiteral("note_deleted"), *noteDeleted);
    }
    if (autoRecovery) {
        json.insert(QStringLiteral("auto_recovery"), autoRecoveryRawValue(*autoRecovery));
    }
    return json;
}

} // namespace corvel
