/*
 * Pins down which JSON the account records accept and which they refuse. Two sample objects, an
 * entitlement and a session, act as valid starting points, and tables of small changes state for
 * each field whether the record still decodes. The session sample is also extended or trimmed to
 * build the input for the two larger records. Separate checks cover exact large integers and a
 * round trip through JSON.
 */
#include "DecodeTable.h"

#include "api/APIAccount.h"
#include "api/APIAppleWebSessionResponse.h"
#include "api/APISessionResponse.h"

using namespace corvel;
using namespace corvel::test;

namespace {

// A complete entitlement with every optional field present, so a row can remove or spoil one at a
// time. The two dates differ on purpose in form: period_end has whole seconds and day_end has
// milliseconds, and both must parse.
const char* const kEntitlement = R"({
  "plan": "pro",
  "limits": {"transcription_seconds": 36000, "transcription_seconds_per_day": 1800, "max_quality_tier": "thorough",
             "audio_quality": "high", "realtime_enabled": true, "assistant_messages": 500,
             "note_history_days": 365, "audio_retention_days": 30},
  "usage": {"transcription_seconds": 1000, "transcription_seconds_today": 1700, "assistant_messages": 3},
  "period_end": "2024-06-01T00:00:00Z",
  "day_end": "2024-05-02T00:00:00.000Z",
  "upgrade_url": "https://corvel.app/pricing",
  "minimum_version": "1.4",
  "update_url": "https://corvel.app/download"
})";

// The creation time carries a +02:00 offset instead of Z, so decoding this sample also covers
// times with an offset.
const char* const kSession = R"({
  "session": {"access_token": "a", "refresh_token": "r", "expires_in": 3600},
  "user": {"id": "u", "email": "e@x", "email_verified": false, "created_at": "2024-05-01T10:00:00+02:00"}
})";

} // namespace

// A row gives a dotted path, the change, the new value and whether decoding should still succeed.
// Rows expecting success follow rows that remove required fields, so the changes must not add up.
// Optional fields such as day_end may be missing or null, but a value of the wrong type or form is
// refused even there: "tomorrow" fails where null passes. Types are not converted, so 1 is no
// boolean, "100" no count, and 1.5 no whole number.
TEST(APIAccountRecordsTest, EntitlementDecodeTable) {
    expectDecodeTable<APIEntitlement>(
        parsedObject(kEntitlement), {
                                        {"plan", kRemove, {}, false},
                                        {"plan", kNull, {}, false},
                                        {"plan", kSet, 3, false},
                                        {"limits", kRemove, {}, false},
                                        {"usage", kNull, {}, false},
                                        {"period_end", kRemove, {}, false},
                                        {"period_end", kSet, QStringLiteral("2024-06-01"), false},
                                        {"period_end", kSet, 1717200000, false},
                                        {"day_end", kRemove, {}, true},
                                        {"day_end", kNull, {}, true},
                                        {"day_end", kSet, QStringLiteral("tomorrow"), false},
                                        {"upgrade_url", kNull, {}, true},
                                        {"upgrade_url", kSet, QStringLiteral("not a url"), false},
                                        {"minimum_version", kSet, 14, false},
                                        {"limits.transcription_seconds", kRemove, {}, false},
                                        {"limits.transcription_seconds", kSet, 1.5, false},
                                        {"limits.transcription_seconds", kSet, QStringLiteral("100"), false},
                                        {"limits.transcription_seconds_per_day", kNull, {}, true},
                                        {"limits.realtime_enabled", kRemove, {}, false},
                                        {"limits.realtime_enabled", kSet, 1, false},
                                        {"limits.assistant_messages", kRemove, {}, true},
                                        {"limits.audio_quality", kSet, true, false},
                                        {"usage.transcription_seconds_today", kRemove, {}, true},
                                        {"usage.assistant_messages", kRemove, {}, false},
                                    });
}

TEST(APIAccountRecordsTest, EntitlementKeepsSixtyFourBitCountsExactAndRoundTrips) {
    QJsonObject json = parsedObject(kEntitlement);
    // toObject() gives a separate object, so the changed usage has to be inserted into json again
    // below.
    QJsonObject usage = json.value(QStringLiteral("usage")).toObject();
    // This is 2^53 + 1, the first whole number a double cannot hold. Read as a double it would
    // become 9007199254740992, and the exact comparison below would fail.
    usage.insert(QStringLiteral("transcription_seconds"),
                 QJsonValue(static_cast<qint64>(9007199254740993LL)));
    json.insert(QStringLiteral("usage"), usage);
    // Writes the object out as text and parses it again, so the number passes through the JSON
    // parser as it would in a real response, not just through a value kept in memory.
    const APIEntitlement entitlement =
        APIEntitlement::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    EXPECT_EQ(entitlement.usage.transcriptionSeconds, 9007199254740993LL);
    // Equality after toJson() and fromJson() catches a field that one direction handles and the
    // other forgets.
    EXPECT_EQ(APIEntitlement::fromJson(entitlement.toJson()), entitlement);
}

TEST(APIAccountRecordsTest, SessionResponseDecodeTable) {
    expectDecodeTable<APISessionResponse>(parsedObject(kSession),
                                          {
                                              {"session.expires_in", kSet, 12.5, true},
                                              {"session.expires_in", kSet, QStringLiteral("3600"), false},
                                              {"session.access_token", kNull, {}, false},
                                              {"user.email_verified", kRemove, {}, false},
                                              {"user.created_at", kSet, QStringLiteral("2024-05-01"), false},
                                              {"user.id", kSet, 5, false},
                                              {"session", kRemove, {}, false},
                                          });
    // The sample holds the integer 3600, which has to arrive as the floating point value 3600.0.
    EXPECT_EQ(APISessionResponse::fromJson(parsedObject(kSession)).session.expiresIn, 3600.0);
}

TEST(APIAccountRecordsTest, AppleSessionNeedsItsStateAndAccountItsOrganization) {
    QJsonObject apple = parsedObject(kSession);
    // The state sits at the top level beside session and user. It is the one addition to the plain
    // session sample, and removing it must make decoding fail.
    apple.insert(QStringLiteral("state"), QStringLiteral("S"));
    expectDecodeTable<APIAppleWebSessionResponse>(apple, {
                                                             {"state", kRemove, {}, false},
                                                             {"state", kSet, QStringLiteral(""), true},
                                                         });

    QJsonObject account = parsedObject(kSession);
    // An account response has the same user but no session, so that key goes and organization and
    // entitlement take its place.
    account.remove(QStringLiteral("session"));
    account.insert(QStringLiteral("organization"),
                   QJsonObject{{QStringLiteral("id"), QStringLiteral("o")},
                               {QStringLiteral("name"), QStringLiteral("Org")}});
    // Reuses the full entitlement sample. Its rules hold inside the account too: a missing
    // entitlement.plan makes the whole account fail, not just the nested record.
    account.insert(QStringLiteral("entitlement"), parsedObject(kEntitlement));
    expectDecodeTable<APIAccount>(account, {
                                               {"organization", kRemove, {}, false},
                                               {"organization", kNull, {}, false},
                                               {"organization.name", kRemove, {}, false},
                                               {"entitlement.plan", kRemove, {}, false},
                                           });
}
