/*
 * Decodes JSON records for notes, summaries, recording statuses and recording items, starting from
 * a valid body and changing one member per table row to see whether it still decodes. A table
 * tells acceptance from refusal but not what a tolerated value became, so the tests then decode
 * chosen bodies and look at the fields. Notes, statuses and items are also written with toJson and
 * read again, which must give an equal record. The sample bodies are constant text parsed anew at
 * each use, so edits in one test do not reach another.
 */
#include "DecodeTable.h"

#include "api/APINote.h"
#include "api/APINoteSummary.h"
#include "api/APIPreSummary.h"
#include "api/APIQualityTier.h"
#include "api/APIRecordingFinalizationStatus.h"
#include "api/APIRecordingItem.h"
#include "foundation/UserDefaults.h"

using namespace corvel;
using namespace corvel::test;

namespace {

// Holds the optional members as well as the required ones, so a row can remove or spoil any of
// them. The client_id is deliberately no UUID, since a note takes any string there.
const char* const kNote = R"({
  "id": "n1", "client_id": "not-a-uuid", "title": "Stand-up", "started_at": "2024-05-01T10:00:00.250Z",
  "duration_seconds": 900.5, "updated_at": "2024-05-01T11:00:00Z",
  "transcript": {"status": "final", "speaker_turns": [{"speaker": "Ana", "text": "Hi", "start_time": 0, "end_time": 1.5}]},
  "summary": {"markdown": "## S", "generated_at": "2024-05-01T11:00:00Z", "title": "T"},
  "assistant_runs": [{"id": "r", "kind": "reusable_prompt", "question": "q", "answer": "a", "created_at": "2024-05-01T11:00:00Z"}],
  "chat": [{"id": "c", "role": "assistant", "content": "x", "created_at": "2024-05-01T11:00:00Z"}],
  "audio_url": "https://cdn.example/a.wav", "audio_format": "wav", "group_id": "g", "summary_status": "ready"
})";

// Every lenient member starts with a well-formed value here, so what a row shows comes from its
// own change and not from the base.
const char* const kStatus = R"({
  "state": "failed", "recording_id": "rec", "job_id": "job", "note_id": "n", "audio_available": true,
  "error": "realtime_final_no_speech", "error_message": "m", "accepted_bytes": 100, "audio_stored": true,
  "stored_bytes": 90, "coverage": "partial", "stored_duration_ms": 1234.5, "stored_bytes_format": "pcm",
  "repair_available": true, "repairing": false, "resumable": true, "ended_reason": "quota_exceeded",
  "updated_at": "2024-05-01T10:00:00Z"
})";

// Failed state together with pending recovery is the combination for which isAutoRecoveryPending
// is true; the checks below change one of the two at a time.
const char* const kItem = R"({
  "client_id": "5F0C8A9E-2B1D-4C3E-9F4A-1B2C3D4E5F60", "title": "t", "state": "failed", "dismissed": false,
  "note_id": "n", "duration_seconds": 12.5, "recoverable": true, "audio_available": true, "accepted_bytes": 5,
  "started_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T10:00:00Z", "error": "realtime_final_truncated",
  "error_message": "m", "source_client_id": "s", "note_deleted": false, "auto_recovery": "pending"
})";

} // namespace

TEST(APINoteRecordsTest, NoteDecodeTable) {
    // A row gives a dotted path, the edit, the new value and whether the body must still decode.
    // Optional does not mean loosely typed: client_id may be any string but not 5, and
    // audio_format may be null but not mp3. An unfamiliar word is refused for transcript.status, a
    // chat role or a run's kind, yet accepted for summary_status, where the number 1 is still
    // refused.
    expectDecodeTable<APINote>(
        parsedObject(kNote),
        {
            {"title", kRemove, {}, false},
            {"duration_seconds", kRemove, {}, false},
            {"duration_seconds", kSet, QStringLiteral("900"), false},
            {"client_id", kSet, QStringLiteral("anything"), true},
            {"client_id", kSet, 5, false},
            {"transcript", kRemove, {}, true},
            {"transcript.speaker_turns", kRemove, {}, false},
            {"transcript.speaker_turns", kSet, QJsonArray(), true},
            {"transcript.status", kSet, QStringLiteral("draft"), false},
            {"summary.generated_at", kSet, QStringLiteral("2024-05-01"), false},
            {"summary.title", kNull, {}, true},
            {"audio_url", kSet, QStringLiteral("not a url"), false},
            {"audio_format", kSet, QStringLiteral("mp3"), false},
            {"audio_format", kNull, {}, true},
            {"summary_status", kSet, QStringLiteral("queued"), true},
            {"summary_status", kSet, 1, false},
            {"chat", kSet,
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("c")},
                                    {QStringLiteral("role"), QStringLiteral("system")},
                                    {QStringLiteral("content"), QStringLiteral("x")},
                                    {QStringLiteral("created_at"), QStringLiteral("2024-05-01T11:00:00Z")}}},
             false},
            {"assistant_runs", kSet,
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("r")},
                                    {QStringLiteral("kind"), QStringLiteral("prompt")},
                                    {QStringLiteral("question"), QStringLiteral("q")},
                                    {QStringLiteral("answer"), QStringLiteral("a")},
                                    {QStringLiteral("created_at"), QStringLiteral("2024-05-01T11:00:00Z")}}},
             false},
        });
    // A successful decode alone would not show that ready and reusable_prompt reach the right enum
    // values, so the fields are read here.
    const APINote note = APINote::fromJson(parsedObject(kNote));
    EXPECT_EQ(note.summaryStatus, APISummaryStatus::ready);
    EXPECT_EQ(note.assistantRuns->at(0).kind, APIAssistantRun::Kind::reusablePrompt);
    EXPECT_EQ(APINote::fromJson(note.toJson()), note) << "the stored form reads back equal";

    // An absent list must stay absent instead of becoming an empty one, and toJson must leave the
    // key out instead of writing null. Otherwise a note without a chat would come back from its
    // stored form as a note with an empty chat.
    QJsonObject bare = parsedObject(kNote);
    for (const char* key : {"transcript", "summary", "chat", "assistant_runs", "audio_url", "audio_format"}) {
        bare.remove(QString::fromLatin1(key));
    }
    const APINote minimal = APINote::fromJson(bare);
    EXPECT_FALSE(minimal.chat.has_value());
    EXPECT_FALSE(minimal.assistantRuns.has_value());
    const QJsonObject written = minimal.toJson();
    for (const char* key : {"transcript", "summary", "chat", "assistant_runs", "audio_url", "audio_format"}) {
        EXPECT_FALSE(written.contains(QString::fromLatin1(key))) << key;
    }
    // An unfamiliar summary_status such as queued decodes to unknown, so a new status word does
    // not make the whole note unreadable. The body has no other optional member, which also shows
    // the smallest set a note here needs apart from the status.
    EXPECT_EQ(
        APINote::fromJson(
            parsedObject(
                R"({"id":"n","title":"t","started_at":"2024-05-01T10:00:00Z","duration_seconds":1,"updated_at":"2024-05-01T10:00:00Z","summary_status":"queued"})"))
            .summaryStatus,
        APISummaryStatus::unknown);
}

TEST(APINoteRecordsTest, SummariesPreSummariesAndTiers) {
    // The base body has no has_summary, so that row adds the member as null and expects it to be
    // accepted like an absent one. The archived member may hold a boolean but not the string yes.
    expectDecodeTable<APINoteSummary>(
        parsedObject(
            R"({"id":"n","title":"t","started_at":"2024-05-01T10:00:00Z","duration_seconds":1,"updated_at":"2024-05-01T10:00:00Z","archived":true})"),
        {
            {"archived", kSet, QStringLiteral("yes"), false},
            {"has_summary", kNull, {}, true},
            {"updated_at", kRemove, {}, false},
        });
    // An empty object is a valid pre-summary and equals a default-constructed one, so no member is
    // required. A member that is present must still have the right type, as the provisional row
    // shows.
    EXPECT_EQ(APIPreSummary::fromJson(QJsonObject()), APIPreSummary());
    expectDecodeTable<APIPreSummary>(parsedObject(R"({"summary":"s","provisional":true,"reason":"r"})"),
                                     {
                                         {"provisional", kSet, QStringLiteral("true"), false},
                                         {"summary", kNull, {}, true},
                                     });
    // The list is compared in order, so rearranging the tiers fails here even if none is missing.
    // Raw values match by exact case: balanced is found, Balanced gives no value.
    EXPECT_EQ(allAPIQualityTiers(), (QList<APIQualityTier>{APIQualityTier::faster, APIQualityTier::balanced,
                                                           APIQualityTier::thorough}));
    EXPECT_EQ(apiQualityTierFromRawValue(QStringLiteral("balanced")), APIQualityTier::balanced);
    EXPECT_EQ(apiQualityTierFromRawValue(QStringLiteral("Balanced")), std::nullopt);
}

TEST(APINoteRecordsTest, FinalizationStatusDecodeTable) {
    // Two degrees of strictness meet in this record. A wrong type is tolerated for audio_stored,
    // stored_bytes, stored_duration_ms and coverage, but refused for accepted_bytes, resumable,
    // error, ended_reason and recording_id. Leaving out accepted_bytes is fine while the string
    // 100 is not, so absence and a wrong type must be handled apart.
    expectDecodeTable<APIRecordingFinalizationStatus>(
        parsedObject(kStatus), {
                                   {"state", kRemove, {}, false},
                                   {"state", kSet, 3, false},
                                   {"updated_at", kRemove, {}, false},
                                   {"audio_available", kRemove, {}, false},
                                   {"accepted_bytes", kRemove, {}, true},
                                   {"accepted_bytes", kSet, QStringLiteral("100"), false},
                                   {"audio_stored", kSet, QStringLiteral("yes"), true},
                                   {"resumable", kSet, QStringLiteral("yes"), false},
                                   {"stored_bytes", kSet, QStringLiteral("90"), true},
                                   {"stored_duration_ms", kSet, QStringLiteral("1"), true},
                                   {"coverage", kSet, 5, true},
                                   {"error", kSet, 5, false},
                                   {"error", kNull, {}, true},
                                   {"ended_reason", kSet, 5, false},
                                   {"recording_id", kSet, 5, false},
                               });
    // Combines several tolerated oddities in one body to show what each turns into. Missing
    // accepted_bytes becomes 0, the string yes for audio_stored becomes false, and the string 90
    // for stored_bytes becomes no value instead of the number 90. Unfamiliar words for coverage,
    // state and error each become their enum's unknown.
    QJsonObject lenient = parsedObject(kStatus);
    lenient.remove(QStringLiteral("accepted_bytes"));
    lenient.insert(QStringLiteral("coverage"), QStringLiteral("most"));
    lenient.insert(QStringLiteral("audio_stored"), QStringLiteral("yes"));
    lenient.insert(QStringLiteral("stored_bytes"), QStringLiteral("90"));
    lenient.insert(QStringLiteral("state"), QStringLiteral("archiving"));
    lenient.insert(QStringLiteral("error"), QStringLiteral("new_failure"));
    const auto status = APIRecordingFinalizationStatus::fromJson(lenient);
    EXPECT_EQ(status.acceptedBytes, 0);
    EXPECT_EQ(status.coverage, APIRecordingFinalizationStatus::Coverage::unknown);
    EXPECT_FALSE(status.audioStored);
    EXPECT_EQ(status.storedBytes, std::nullopt);
    EXPECT_EQ(status.state, APIRecordingFinalizationStatus::State::unknown);
    EXPECT_EQ(status.error, APIRecordingFinalizationStatus::Failure::unknown);
    const auto full = APIRecordingFinalizationStatus::fromJson(parsedObject(kStatus));
    // The duration keeps its fraction: 1234.5 must not be rounded to whole milliseconds.
    EXPECT_EQ(full.storedDurationMS, 1234.5);
    EXPECT_EQ(APIRecordingFinalizationStatus::fromJson(full.toJson()), full);
}

TEST(APINoteRecordsTest, FailureMessageKeys) {
    using Status = APIRecordingFinalizationStatus;
    // The ended reason can change the key for the same error: noSpeech with quotaExceeded gives
    // the quota key, while noSpeech with an unknown reason gives the plain no-speech key. An
    // unknown error and no error at all share the general failed key, so there is a message in
    // either case.
    struct Case {
        std::optional<Status::Failure> error;
        std::optional<Status::EndedReason> reason;
        const char* key;
    } const cases[] = {
        {Status::Failure::noSpeech, Status::EndedReason::quotaExceeded, "recording_finalization_quota_cut"},
        {Status::Failure::noSpeech, Status::EndedReason::unknown, "recording_finalization_no_speech"},
        {Status::Failure::forkUnrecoverable, std::nullopt, "recording_finalization_fork_unrecoverable"},
        {Status::Failure::bufferMissing, std::nullopt, "recording_finalization_buffer_missing"},
        {Status::Failure::truncated, std::nullopt, "recording_finalization_truncated"},
        {Status::Failure::uploadAbandoned, std::nullopt, "recording_finalization_upload_abandoned"},
        {Status::Failure::unknown, std::nullopt, "recording_finalization_failed"},
        {std::nullopt, std::nullopt, "recording_finalization_failed"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(Status::failureKey(testCase.error, testCase.reason), QString::fromLatin1(testCase.key));
    }
    // The language comes from the defaults passed in, so the expected Indonesian sentence does not
    // depend on the system's locale. With no ended reason, noSpeech gives its own message and not
    // the quota one.
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(Status::failureMessage(Status::Failure::noSpeech, std::nullopt, defaults),
              QStringLiteral("Tidak ada ucapan yang ditemukan dalam rekaman ini."));
}

TEST(APINoteRecordsTest, RecordingItemDecodeTable) {
    // Unlike a note, an item needs a real UUID as client_id, and the form in braces is refused
    // although QUuid itself can parse it. The source_client_id stays free text. A byte count must
    // be whole, so 1.5 fails, and an unfamiliar state such as queued is accepted.
    expectDecodeTable<APIRecordingItem>(
        parsedObject(kItem),
        {
            {"client_id", kSet, QStringLiteral("not-a-uuid"), false},
            {"client_id", kSet, QStringLiteral("{5f0c8a9e-2b1d-4c3e-9f4a-1b2c3d4e5f60}"), false},
            {"dismissed", kRemove, {}, false},
            {"title", kRemove, {}, true},
            {"note_id", kNull, {}, true},
            {"error", kRemove, {}, true},
            {"auto_recovery", kRemove, {}, true},
            {"auto_recovery", kSet, 1, false},
            {"state", kSet, QStringLiteral("queued"), true},
            {"accepted_bytes", kSet, 1.5, false},
            {"source_client_id", kSet, QStringLiteral("not a uuid"), true},
        });
    const APIRecordingItem item = APIRecordingItem::fromJson(parsedObject(kItem));
    EXPECT_TRUE(item.isAutoRecoveryPending());
    QJsonObject other = parsedObject(kItem);
    // The state stays failed throughout, so the recovery value alone decides. An exhausted,
    // unfamiliar or absent value must not count as pending. Undefined stands for a missing member
    // here, which is why that pass removes the key. The object is reused, and each pass replaces
    // what the one before it left.
    for (const auto& [recovery, pending] : {std::pair{QJsonValue(QStringLiteral("exhausted")), false},
                                            std::pair{QJsonValue(QStringLiteral("later")), false},
                                            std::pair{QJsonValue(QJsonValue::Undefined), false}}) {
        if (recovery.isUndefined()) {
            other.remove(QStringLiteral("auto_recovery"));
        } else {
            other.insert(QStringLiteral("auto_recovery"), recovery);
        }
        EXPECT_EQ(APIRecordingItem::fromJson(other).isAutoRecoveryPending(), pending);
    }
    // The auto_recovery member still says pending, so this shows that the state is consulted too:
    // a ready item is not waiting for recovery.
    QJsonObject ready = parsedObject(kItem);
    ready.insert(QStringLiteral("state"), QStringLiteral("ready"));
    EXPECT_FALSE(APIRecordingItem::fromJson(ready).isAutoRecoveryPending());

    // Writing does not preserve an unfamiliar word: later is read as unknown and stored as
    // unknown. The original text is lost after one round trip, though the member itself stays
    // present.
    QJsonObject unknownRecovery = parsedObject(kItem);
    unknownRecovery.insert(QStringLiteral("auto_recovery"), QStringLiteral("later"));
    EXPECT_EQ(APIRecordingItem::fromJson(unknownRecovery).toJson().value(QStringLiteral("auto_recovery")),
              QJsonValue(QStringLiteral("unknown")));
    EXPECT_EQ(APIRecordingItem::fromJson(item.toJson()), item);
}
