/*
 * Checks how notices are built, compared and turned into JSON and back. The first tests call the
 * factory functions with one shared settings object and the fixed instant t0, then compare keys,
 * messages, channels and inbox flags with literals or with texts looked up through the same
 * settings. The later tests start from one sample notice with a fixed id, change chosen fields,
 * and check content equality, encoding and the refusal of malformed JSON. Nothing here writes to
 * the shared settings, so the tests do not depend on their order.
 */
#include "notices/AppNotice.h"
#include "notices/LocalizedText.h"

#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

using namespace corvel;

namespace {

// Built on first use and const, so expected texts and the notices under test are resolved from the
// same untouched settings.
const UserDefaults& defaults() {
    static const UserDefaults inMemory;
    return inMemory;
}

// A fixed UTC instant keeps the date comparisons exact. The message of an unrecorded call shows
// local time, so that test converts it first.
const QDateTime t0(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

MeetingDetectionPrompt prompt(MeetingDetectionAppKind kind) {
    return {{QStringLiteral("com.example.app"), QStringLiteral("Example"), kind}, t0};
}

// The id is overwritten with a constant because the JSON test compares its exact text.
AppNotice sample() {
    AppNotice notice =
        AppNotice::recordingStopped(defaults(), QStringLiteral("Stopped because the computer slept."), t0);
    notice.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    return notice;
}

} // namespace

TEST(AppNoticeTest, UpdateAdvisoryNamesTheVersionOrUnknown) {
    // Without a version the key ends in "unknown" and the message comes from a separate text that
    // takes no argument.
    const AppNotice unknown = AppNotice::updateAdvisory(defaults(), std::nullopt, t0);
    EXPECT_EQ(unknown.deduplicationKey, QStringLiteral("update-advisory-unknown"));
    EXPECT_EQ(unknown.message, localizedText(defaults(), QStringLiteral("update_advisory_message")));
    const AppNotice known = AppNotice::updateAdvisory(defaults(), QStringLiteral("2.4.0"), t0);
    EXPECT_EQ(known.deduplicationKey, QStringLiteral("update-advisory-2.4.0"));
    EXPECT_EQ(known.message, localizedFormat(defaults(), QStringLiteral("update_advisory_message_version"),
                                             {QStringLiteral("2.4.0")}));
    // The comparison above uses localizedFormat on both sides, so it would also hold if the text
    // had no place for the version. This line proves that the number reaches the reader.
    EXPECT_TRUE(known.message.contains(QStringLiteral("2.4.0")));
    EXPECT_EQ(known.category, AppNoticeCategory::updateAdvisory);
    EXPECT_EQ(known.priority, AppNoticePriority::actionable);
    EXPECT_EQ(known.deliveryChannels, std::set{AppNoticeDeliveryChannel::menuBar});
    EXPECT_TRUE(known.filesInInbox);
    EXPECT_FALSE(known.expiresAt);
}

TEST(AppNoticeTest, KeysOfRepeatableKindsNeverCollide) {
    // Both calls get identical arguments, so something besides title, note id and time must feed
    // the key. Two ready notes therefore never share one.
    EXPECT_NE(
        AppNotice::noteReady(defaults(), QStringLiteral("A"), QStringLiteral("n1"), t0).deduplicationKey,
        AppNotice::noteReady(defaults(), QStringLiteral("A"), QStringLiteral("n1"), t0).deduplicationKey);
    const AppNotice stopped = AppNotice::recordingStopped(defaults(), QStringLiteral("m"), t0);
    EXPECT_EQ(stopped.deduplicationKey, QStringLiteral("recording-stopped"));
    // This kind has one constant key whatever the message says, so a later stop has the same key
    // as an earlier one.
    EXPECT_EQ(AppNotice::recordingStopped(defaults(), QStringLiteral("other"), t0).deduplicationKey,
              stopped.deduplicationKey);
    const AppNotice call =
        AppNotice::callNotRecorded(defaults(), prompt(MeetingDetectionAppKind::meeting), t0);
    EXPECT_TRUE(call.deduplicationKey.startsWith(QStringLiteral("call-not-recorded-")));
    // The key's suffix is not the notice's own id. QUuid prints lower case, so the text is raised
    // to the upper case that the JSON encoding uses before the search.
    EXPECT_FALSE(call.deduplicationKey.contains(call.id.toString(QUuid::WithoutBraces).toUpper()));
}

TEST(AppNoticeTest, NoteReadyMessageIsTheTrimmedTitleOrTheBodyText) {
    const QString body = localizedText(defaults(), QStringLiteral("notification_note_ready_body"));
    // A title made only of spaces, tabs and newlines trims to nothing and counts as absent, just
    // like the missing title below.
    EXPECT_EQ(AppNotice::noteReady(defaults(), QStringLiteral(" \n\t "), QStringLiteral("n"), t0).message,
              body);
    EXPECT_EQ(AppNotice::noteReady(defaults(), std::nullopt, std::nullopt, t0).message, body);
    const AppNotice titled =
        AppNotice::noteReady(defaults(), QStringLiteral("  Weekly sync \n"), QStringLiteral("n7"), t0);
    EXPECT_EQ(titled.message, QStringLiteral("Weekly sync"));
    EXPECT_EQ(titled.noteID, QStringLiteral("n7"));
    EXPECT_TRUE(titled.deliveryChannels.empty());
}

TEST(AppNoticeTest, CallNotRecordedPicksTheBrowserTextForBrowsers) {
    // The expected time goes through the local zone and the system locale, so the test holds on
    // machines with other settings. The argument order matters: app name first, then time.
    const QString time = QLocale::system().toString(t0.toLocalTime().time(), QLocale::ShortFormat);
    const QStringList args{QStringLiteral("Example"), time};
    // The two prompts differ only in their kind, so the kind alone selects the text.
    EXPECT_EQ(AppNotice::callNotRecorded(defaults(), prompt(MeetingDetectionAppKind::browser), t0).message,
              localizedFormat(defaults(), QStringLiteral("notification_call_not_recorded_browser"), args));
    EXPECT_EQ(AppNotice::callNotRecorded(defaults(), prompt(MeetingDetectionAppKind::meeting), t0).message,
              localizedFormat(defaults(), QStringLiteral("notification_call_not_recorded"), args));
}

TEST(AppNoticeTest, MeetingDetectedGoesToAllThreeSurfacesAndStaysOutOfTheInbox) {
    const AppNotice notice = AppNotice::meetingDetected(defaults(), prompt(MeetingDetectionAppKind::meeting));
    EXPECT_EQ(notice.deduplicationKey, QStringLiteral("meeting-detected:com.example.app"));
    EXPECT_EQ(notice.message, QStringLiteral("Example"));
    // meetingDetected takes no time argument; the creation date comes from the prompt itself.
    EXPECT_EQ(notice.createdAt, t0);
    EXPECT_EQ(notice.deliveryChannels.size(), 3u);
    EXPECT_FALSE(notice.filesInInbox);
}

TEST(AppNoticeTest, SameContentIgnoresIdentityDatesChannelsNoteAndInboxFlag) {
    const AppNotice a = sample();
    AppNotice b = a;
    b.id = QUuid::createUuid();
    b.createdAt = t0.addSecs(60);
    b.deliveryChannels = {};
    b.expiresAt = t0;
    b.noteID = QStringLiteral("n");
    b.filesInInbox = false;
    // Two relations are kept apart: hasSameContent skips the six fields changed above, while
    // operator== still sees the notices as different.
    EXPECT_TRUE(a.hasSameContent(b));
    EXPECT_NE(a, b);
    // Starting again from a copy leaves the message as the only difference.
    b = a;
    b.message = QStringLiteral("different");
    EXPECT_FALSE(a.hasSameContent(b));
}

TEST(AppNoticeTest, JsonLeavesOutAbsentOptionalsAndRoundTrips) {
    AppNotice notice = sample();
    notice.deliveryChannels = {};
    // Dates are encoded as seconds counted from the start of 2001 in UTC, which is 978307200000 ms
    // after the Unix epoch. An instant 1234567 ms later must therefore come out as 1234.567, with
    // its milliseconds kept.
    notice.createdAt = QDateTime::fromMSecsSinceEpoch(978307200000LL + 1234567, Qt::UTC);
    const QJsonObject json = notice.toJson();
    // Unset optionals leave no key at all, not a null value.
    EXPECT_FALSE(json.contains(QStringLiteral("expiresAt")));
    EXPECT_FALSE(json.contains(QStringLiteral("noteID")));
    // The empty set must still be written as an array, because decoding refuses a document without
    // this key.
    EXPECT_EQ(json.value(QStringLiteral("deliveryChannels")).toArray(), QJsonArray());
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(),
              QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("createdAt")).toDouble(), 1234.567);
    EXPECT_EQ(json.value(QStringLiteral("priority")).toInt(), 200);
    // fromJson returns an optional, so this comparison also fails when decoding yields nothing.
    EXPECT_EQ(AppNotice::fromJson(json), notice);

    notice.expiresAt = t0;
    notice.noteID = QStringLiteral("note");
    notice.deliveryChannels = {AppNoticeDeliveryChannel::menuBarIcon,
                               AppNoticeDeliveryChannel::floatingPrompt};
    EXPECT_EQ(AppNotice::fromJson(notice.toJson()), notice);
}

TEST(AppNoticeTest, DecodingRefusesWhatIsOutsideTheVocabulary) {
    // Each case makes one change to a document that is otherwise valid, so a refusal can only come
    // from that change.
    const QJsonObject good = sample().toJson();
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject changed = good;
        changed.insert(QString::fromLatin1(key), value);
        return changed;
    };
    const auto without = [&](const char* key) {
        QJsonObject changed = good;
        changed.remove(QString::fromLatin1(key));
        return changed;
    };
    // Types are matched strictly: the text "200" is no priority and the number 1 is no flag. The
    // braced id shows that the decoder is narrower than QUuid::fromString, which accepts braces.
    const std::vector<std::pair<const char*, QJsonObject>> cases{
        {"priority 250", with("priority", 250)},
        {"priority as text", with("priority", QStringLiteral("200"))},
        {"unknown category", with("category", QStringLiteral("birthday"))},
        {"unknown channel", with("deliveryChannels", QJsonArray{QStringLiteral("dock")})},
        {"channel not text", with("deliveryChannels", QJsonArray{1})},
        {"title not text", with("title", 3)},
        {"inbox flag not bool", with("filesInInbox", 1)},
        {"id not a uuid", with("id", QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"))},
        {"date as text", with("createdAt", QStringLiteral("2026-01-01"))},
        {"noteID not text", with("noteID", 5)},
        {"missing filesInInbox", without("filesInInbox")},
        {"missing message", without("message")},
        {"missing channels", without("deliveryChannels")},
    };
    for (const auto& [name, json] : cases) {
        EXPECT_FALSE(AppNotice::fromJson(json)) << name;
    }
    // Leniency has two forms: an unknown key is ignored, and a repeated channel collapses into one
    // entry of the set.
    QJsonObject extra = good;
    extra.insert(QStringLiteral("futureField"), true);
    extra.insert(QStringLiteral("deliveryChannels"),
                 QJsonArray{QStringLiteral("menuBar"), QStringLiteral("menuBar")});
    const auto decoded = AppNotice::fromJson(extra);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->deliveryChannels, std::set{AppNoticeDeliveryChannel::menuBar});
}
