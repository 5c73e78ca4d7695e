/*
 * Reads and writes the state of a recording's finalization and picks the text shown when it fails.
 * Each enum has a table that links its values to the service's texts, and the decoders fall back
 * to an `unknown` value for texts they do not list, so a new server value does not cost the whole
 * record. `fromJson` is tolerant for some members and leaves others to the reader's own rules.
 * `failureMessage` takes the decoded error and end reason, gets a key from `failureKey` and looks
 * up its text.
 */
#include "api/APIRecordingFinalizationStatus.h"

#include "api/APIDateCoding.h"
#include "api/APIEnumTable.h"
#include "api/APIJsonReader.h"
#include "api/APIText.h"

namespace corvel {

using Status = APIRecordingFinalizationStatus;

namespace {

const APIEnumTable<Status::State, 5> kStates("State", {{{Status::State::pending, "pending"},
                                                        {Status::State::processing, "processing"},
                                                        {Status::State::ready, "ready"},
                                                        {Status::State::failed, "failed"},
                                                        {Status::State::unknown, "unknown"}}});

// These texts are what the service sends and differ from the keys in `failureKey`. A code not
// listed here decodes to `unknown` and is written back as "unknown", so its original text is not
// kept.
const APIEnumTable<Status::Failure, 6>
    kFailures("Failure", {{{Status::Failure::forkUnrecoverable, "realtime_final_fork_unrecoverable"},
                           {Status::Failure::bufferMissing, "realtime_final_buffer_missing"},
                           {Status::Failure::truncated, "realtime_final_truncated"},
                           {Status::Failure::noSpeech, "realtime_final_no_speech"},
                           {Status::Failure::uploadAbandoned, "realtime_final_upload_abandoned"},
                           {Status::Failure::unknown, "unknown"}}});

const APIEnumTable<Status::Coverage, 4> kCoverages("Coverage", {{{Status::Coverage::full, "full"},
                                                                 {Status::Coverage::partial, "partial"},
                                                                 {Status::Coverage::none, "none"},
                                                                 {Status::Coverage::unknown, "unknown"}}});

const APIEnumTable<Status::StoredBytesFormat, 3>
    kFormats("StoredBytesFormat", {{{Status::StoredBytesFormat::pcm, "pcm"},
                                    {Status::StoredBytesFormat::container, "container"},
                                    {Status::StoredBytesFormat::unknown, "unknown"}}});

const APIEnumTable<Status::EndedReason, 2>
    kEndedReasons("EndedReason", {{{Status::EndedReason::quotaExceeded, "quota_exceeded"},
                                   {Status::EndedReason::unknown, "unknown"}}});

// Lenient Booleans: a missing, null or wrongly typed value takes the default.
bool lenientBool(const APIJsonReader& reader, const QString& key) {
    // The text "true" and the number 1 therefore give false, just like a missing member.
    const QJsonValue value = reader.raw(key);
    return value.isBool() && value.toBool();
}

} // namespace

QString Status::stateRawValue(State state) {
    return kStates.rawValue(state);
}

QString Status::failureRawValue(Failure failure) {
    return kFailures.rawValue(failure);
}

QString Status::coverageRawValue(Coverage coverage) {
    return kCoverages.rawValue(coverage);
}

QString Status::storedBytesFormatRawValue(StoredBytesFormat format) {
    return kFormats.rawValue(format);
}

QString Status::endedReasonRawValue(EndedReason reason) {
    return kEndedReasons.rawValue(reason);
}

Status::Failure Status::decodeFailure(const QJsonValue& json, const QString& path) {
    return kFailures.decodeLenient(json, path, Failure::unknown);
}

Status Status::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    Status status;
    // The result of this read is dropped; it is there for the reader's reaction to a required
    // string without a value. The lenient decode below has `unknown` as its fallback, which is
    // meant for a state that was sent but is not listed.
    if (!reader.hasValue(QStringLiteral("state"))) {
        reader.string(QStringLiteral("state"));
    }
    status.state = kStates.decodeLenient(reader.raw(QStringLiteral("state")),
                                         reader.pathOf(QStringLiteral("state")), State::unknown);
    status.recordingID = reader.optionalString(QStringLiteral("recording_id"));
    status.jobID = reader.optionalString(QStringLiteral("job_id"));
    status.noteID = reader.optionalString(QStringLiteral("note_id"));
    status.audioAvailable = reader.boolean(QStringLiteral("audio_available"));
    // An absent error leaves the field empty, while an unlisted code sets it to `unknown`, so
    // callers can tell "no error" from "an error we do not know".
    if (reader.hasValue(QStringLiteral("error"))) {
        status.error =
            decodeFailure(reader.raw(QStringLiteral("error")), reader.pathOf(QStringLiteral("error")));
    }
    status.errorMessage = reader.optionalString(QStringLiteral("error_message"));
    // A missing count becomes 0 here, whereas `stored_bytes` below stays an optional, so an
    // unknown size is not mistaken for zero bytes.
    status.acceptedBytes = reader.optionalInteger(QStringLiteral("accepted_bytes")).value_or(0);
    status.audioStored = lenientBool(reader, QStringLiteral("audio_stored"));
    status.storedBytes = APIJsonReader::exactInteger(reader.raw(QStringLiteral("stored_bytes")));
    // Two fallbacks meet here: a value that is not a string, such as 3, and a string that is not
    // listed, such as "half", both become `unknown`. The stored bytes format below is read the
    // same way.
    const QJsonValue coverage = reader.raw(QStringLiteral("coverage"));
    status.coverage = coverage.isString()
                          ? kCoverages.fromRawValue(coverage.toString()).value_or(Coverage::unknown)
                          : Coverage::unknown;
    const QJsonValue duration = reader.raw(QStringLiteral("stored_duration_ms"));
    // A value that is not a number leaves the duration unset, which keeps it apart from a real
    // duration of 0.
    if (duration.isDouble()) {
        status.storedDurationMS = duration.toDouble();
    }
    const QJsonValue format = reader.raw(QStringLiteral("stored_bytes_format"));
    status.storedBytesFormat =
        format.isString() ? kFormats.fromRawValue(format.toString()).value_or(StoredBytesFormat::unknown)
                          : StoredBytesFormat::unknown;
    status.repairAvailable = lenientBool(reader, QStringLiteral("repair_available"));
    status.repairing = lenientBool(reader, QStringLiteral("repairing"));
    // Read through the reader, not `lenientBool`, so a wrongly typed value follows the reader's
    // rule; `value_or` covers just the missing one.
    status.resumable = reader.optionalBoolean(QStringLiteral("resumable")).value_or(false);
    if (reader.hasValue(QStringLiteral("ended_reason"))) {
        status.endedReason =
            kEndedReasons.decodeLenient(reader.raw(QStringLiteral("ended_reason")),
                                        reader.pathOf(QStringLiteral("ended_reason")), EndedReason::unknown);
    }
    status.updatedAt = reader.date(QStringLiteral("updated_at"));
    return status;
}

// Optional fields are omitted when unset, but fields with a fallback are written in any case. A
// record read without "coverage" comes back with "coverage" set to "unknown", and one without
// "accepted_bytes" with 0, so the output can hold more members than the input.
QJsonObject Status::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("state"), stateRawValue(state));
    if (error) {
        json.insert(QStringLiteral("error"), failureRawValue(*error));
    }
    if (recordingID) {
        json.insert(QStringLiteral("recording_id"), *recordingID);
    }
    if (jobID) {
        json.insert(QStringLiteral("job_id"), *jobID);
    }
    if (noteID) {
        json.insert(QStringLiteral("note_id"), *noteID);
    }
    json.insert(QStringLiteral("audio_available"), audioAvailable);
    if (errorMessage) {
        json.insert(QStringLiteral("error_message"), *errorMessage);
    }
    json.insert(QStringLiteral("updated_at"), APIDateCoding::encodePrecise(updatedAt));
    json.insert(QStringLiteral("accepted_bytes"), acceptedBytes);
    json.insert(QStringLiteral("audio_stored"), audioStored);
    if (storedBytes) {
        json.insert(QStringLiteral("stored_bytes"), *storedBytes);
    }
    json.insert(QStringLiteral("coverage"), coverageRawValue(coverage));
    if (storedDurationMS) {
        json.insert(QStringLiteral("stored_duration_ms"), *storedDurationMS);
    }
    json.insert(QStringLiteral("stored_bytes_format"), storedBytesFormatRawValue(storedBytesFormat));
    json.insert(QStringLiteral("repair_available"), repairAvailable);
    json.insert(QStringLiteral("repairing"), repairing);
    json.insert(QStringLiteral("resumable"), resumable);
    if (endedReason) {
        json.insert(QStringLiteral("ended_reason"), endedReasonRawValue(*endedReason));
    }
    return json;
}

// The quota cut is tested first and wins over an error: `truncated` together with `quotaExceeded`
// gives the quota key. With an end reason that is empty or `unknown`, the error decides, so
// `truncated` gives "recording_finalization_truncated".
QString Status::failureKey(const std::optional<Failure>& error,
                           const std::optional<EndedReason>& endedReason) {
    if (endedReason == EndedReason::quotaExceeded) {
        return QStringLiteral("recording_finalization_quota_cut");
    }
    // A missing error is treated as `unknown`, and both leave the switch for the general key at
    // the end. There is no `default`, so a compiler can warn when a new failure has no case.
    switch (error.value_or(Failure::unknown)) {
    case Failure::forkUnrecoverable:
        return QStringLiteral("recording_finalization_fork_unrecoverable");
    case Failure::bufferMissing:
        return QStringLiteral("recording_finalization_buffer_missing");
    case Failure::truncated:
        return QStringLiteral("recording_finalization_truncated");
    case Failure::noSpeech:
        return QStringLiteral("recording_finalization_no_speech");
    case Failure::uploadAbandoned:
        return QStringLiteral("recording_finalization_upload_abandoned");
    case Failure::unknown:
        break;
    }
    return QStringLiteral("recording_finalization_failed");
}

// The text comes from the key alone; the service's own `errorMessage` plays no part in it.
QString Status::failureMessage(const std::optional<Failure>& error,
                               const std::optional<EndedReason>& endedReason, const UserDefaults& defaults) {
    return APIText::localized(failureKey(error, endedReason), defaults);
}

} // namespace corvel
