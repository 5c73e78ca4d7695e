/*
 * Checks the rules a pending meeting follows on its own, without a model: when a wait counts as
 * long, which hint that selects and in which language, how states map to text and back, what
 * equality covers, and where the client identifier comes from. Waits are measured back from the
 * fixed `kNow`, which is also passed in as the current time, so the results do not depend on the
 * real clock.
 */
#include "detection/pending/PendingMeeting.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "recording/RecordingClientID.h"

#include <gtest/gtest.h>

using corvel::AppLanguage;
using corvel::PendingMeeting;
using corvel::PendingMeetingState;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(15, 0), Qt::UTC);

// The start of the wait is set whatever the state is, which lets a table give a recovering or
// failed meeting an hour's wait. With nullopt it stays unset.
PendingMeeting waitingMeeting(PendingMeetingState state, std::optional<double> waitedSeconds) {
    PendingMeeting meeting;
    meeting.id = QUuid::createUuid();
    meeting.state = state;
    if (waitedSeconds) {
        // The value is scaled to milliseconds before the cast drops the fraction, so 299.9 s stays
        // about 100 ms short of five minutes instead of being cut to 299 s.
        meeting.awaitingServerNoteSince = kNow.addMSecs(-static_cast<qint64>(*waitedSeconds * 1000));
    }
    return meeting;
}

TEST(PendingMeetingTest, WaitsLongFromFiveMinutesInAwaitingServerNoteOnly) {
    struct Case {
        PendingMeetingState state;
        std::optional<double> waited;
        bool long_;
    };
    // The limit is inclusive: 300 s is long and 299.9 s is not. A missing start of the wait is
    // never long, and neither is an hour spent in another state.
    const Case cases[] = {
        {PendingMeetingState::awaitingServerNote, 300, true},
        {PendingMeetingState::awaitingServerNote, 299.9, false},
        {PendingMeetingState::awaitingServerNote, 3600, true},
        {PendingMeetingState::awaitingServerNote, std::nullopt, false},
        {PendingMeetingState::recovering, 3600, false},
        {PendingMeetingState::failed, 3600, false},
        {PendingMeetingState::recording, 3600, false},
    };
    for (const Case& c : cases) {
        // A trace ending in -1 stands for a case with no start of the wait.
        SCOPED_TRACE(corvel::rawValue(c.state).toStdString() + " " + std::to_string(c.waited.value_or(-1)));
        EXPECT_EQ(waitingMeeting(c.state, c.waited).isWaitingLong(kNow), c.long_);
    }
}

TEST(PendingMeetingTest, HintKeyFollowsTheWaitTheFormAndTheMeetingsOrigin) {
    struct Case {
        std::optional<double> waited;
        bool compact;
        bool fromService;
        const char* key;
    };
    // Below 300 s, or with no start, neither the compact form nor the origin matters. From 300 s
    // on, the full long hint needs a meeting that is neither shown compact nor from the service;
    // either one selects the short variant.
    const Case cases[] = {
        {299, false, false, "pending_meeting_awaiting_hint"},
        {299, true, true, "pending_meeting_awaiting_hint"},
        {std::nullopt, true, false, "pending_meeting_awaiting_hint"},
        {300, true, false, "pending_meeting_awaiting_long_hint_short"},
        {300, false, true, "pending_meeting_awaiting_long_hint_short"},
        {300, false, false, "pending_meeting_awaiting_long_hint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PendingMeeting meeting = waitingMeeting(PendingMeetingState::awaitingServerNote, c.waited);
        // Having a service identifier is what makes a meeting count as coming from the service.
        if (c.fromService) {
            meeting.serverClientID = meeting.id;
        }
        EXPECT_EQ(meeting.awaitingHintKey(kNow, c.compact), QString::fromLatin1(c.key));
    }
}

TEST(PendingMeetingTest, HintIsLookedUpInTheAppLanguageOfTheMoment) {
    // 400 s is past the five-minute limit, and the meeting has no service identifier, so the
    // non-compact form uses the full long hint.
    const PendingMeeting meeting = waitingMeeting(PendingMeetingState::awaitingServerNote, 400);
    const QString key = QStringLiteral("pending_meeting_awaiting_long_hint");
    const QString english = corvel::LocalizationSupport::localizedString(key, AppLanguage::English);
    const QString indonesian = corvel::LocalizationSupport::localizedString(key, AppLanguage::Indonesian);
    const QString system = corvel::LocalizationSupport::localizedString(key, AppLanguage::System);
    // These checks give the table below its meaning: if a lookup returned the bare key, or both
    // languages had the same text, a hint in the wrong language could pass unnoticed.
    ASSERT_NE(english, key);
    ASSERT_NE(indonesian, key);
    ASSERT_NE(english, indonesian);

    corvel::UserDefaults defaults;
    // Only the exact codes "id" and "en" choose a language. An absent value, an unsupported "fr"
    // and an upper-case "ID" all fall back to the system language.
    const struct {
        std::optional<QString> stored;
        QString expected;
    } cases[] = {
        {QStringLiteral("id"), indonesian}, {QStringLiteral("en"), english}, {std::nullopt, system},
        {QStringLiteral("fr"), system},     {QStringLiteral("ID"), system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        if (c.stored) {
            defaults.setString(QStringLiteral("appLanguage"), *c.stored);
        } else {
            // The preceding case leaves "en" stored, so the value has to be removed for the absent
            // case to be tested at all.
            defaults.remove(QStringLiteral("appLanguage"));
        }
        EXPECT_EQ(meeting.awaitingHint(kNow, false, defaults), c.expected);
    }
}

TEST(PendingMeetingTest, StateRawValuesAreExact) {
    // Each state must survive the trip to text and back, which also means that no two of them
    // share a text.
    for (const PendingMeetingState state :
         {PendingMeetingState::recording, PendingMeetingState::recordingElsewhere,
          PendingMeetingState::recovering, PendingMeetingState::awaitingServerNote,
          PendingMeetingState::failed}) {
        EXPECT_EQ(corvel::pendingMeetingStateFromRawValue(corvel::rawValue(state)), state);
    }
    EXPECT_EQ(corvel::rawValue(PendingMeetingState::recordingElsewhere),
              QStringLiteral("recordingElsewhere"));
    // Parsing is exact: a different letter case, a trailing space or an empty text gives nullopt
    // rather than the nearest state.
    EXPECT_EQ(corvel::pendingMeetingStateFromRawValue(u"Recording"), std::nullopt);
    EXPECT_EQ(corvel::pendingMeetingStateFromRawValue(u"recording "), std::nullopt);
    EXPECT_EQ(corvel::pendingMeetingStateFromRawValue(u""), std::nullopt);
}

TEST(PendingMeetingTest, EqualityCoversTheDraft) {
    PendingMeeting a = waitingMeeting(PendingMeetingState::recording, std::nullopt);
    // Copying keeps the random identifier the same, so the draft set below is the only difference
    // between the two.
    PendingMeeting b = a;
    EXPECT_EQ(a, b);
    b.assistantDraft = QStringLiteral("What was decided?");
    EXPECT_NE(a, b);
}

TEST(PendingMeetingTest, ClientIDComesFromTheServiceIDElseFromTheAudioFileName) {
    const QUuid id = QUuid::fromString(QStringLiteral("{6f1c0a52-9b7e-4c1d-8f3a-2b5e7d9c1a04}"));
    PendingMeeting local;
    local.sessionAudioURL =
        QUrl::fromLocalFile(QStringLiteral("/rec/6f1c0a52-9b7e-4c1d-8f3a-2b5e7d9c1a04.wav"));
    EXPECT_EQ(local.clientID(), id);
    // A file name that is not a UUID still yields an identifier, derived from the name. Only the
    // last suffix is dropped, so the inner dot and "2026" remain part of it.
    local.sessionAudioURL = QUrl::fromLocalFile(QStringLiteral("/rec/Team sync.2026.wav"));
    EXPECT_EQ(local.clientID(), corvel::RecordingClientID::clientID(u"Team sync.2026"));

    // The placeholder's host is lower-cased by URL parsing: the service id, never the URL, counts.
    const QUrl placeholder = PendingMeeting::placeholderAudioURL(id);
    EXPECT_TRUE(placeholder.isValid());
    EXPECT_EQ(placeholder.scheme(), QStringLiteral("corvel-recording"));
    EXPECT_EQ(placeholder.host().toLower(), QStringLiteral("6f1c0a52-9b7e-4c1d-8f3a-2b5e7d9c1a04"));
    PendingMeeting service;
    service.sessionAudioURL = placeholder;
    service.serverClientID = id;
    EXPECT_EQ(service.clientID(), id);
}

} // namespace
