/*
 * Tests the detection prompt model and the ended-meeting reminder model against a real
 * AppNoticeCenter, without a monitor or controller. Presenting publishes a live notice and emits a
 * signal, and clearing takes the notice away again. Withdrawing an unanswered prompt also files a
 * notice in the inbox, provided the inbox owner is still the same. Both fixtures record the
 * signals as strings in calls_, so a test can compare their order with the notices left in the
 * center, and LogCapture shows which calls did nothing.
 */
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"

#include "foundation/UserDefaults.h"
#include "notices/AppNoticeCenter.h"
#include "notices/LocalizedText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace corvel;

namespace {

// The centers in these tests use this fixed moment as their clock, so a createdAt other than t0
// can only come from a time passed to the model.
const QDateTime t0(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
const MeetingDetectionApp zoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"),
                               MeetingDetectionAppKind::meeting};
const MeetingDetectionApp chrome{QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome"),
                                 MeetingDetectionAppKind::browser};

// Expected texts follow the machine's time zone and locale, as the models' texts do: t0 is 10:00
// UTC and reads as 11:00 in a zone one hour ahead.
QString shortTime(const QDateTime& moment) {
    return QLocale::system().toString(moment.toLocalTime().time(), QLocale::ShortFormat);
}

class PromptModelTest : public ::testing::Test {
protected:
    PromptModelTest() {
        QObject::connect(&model_, &MeetingDetectionPromptModel::windowPresentationRequested, [this] {
            // The shell finds the prompt and its notice in place when it presents.
            ASSERT_TRUE(model_.activePrompt());
            // Comparing the whole list also proves that no notice of a replaced prompt is left
            // when the signal arrives.
            EXPECT_EQ(noticeKeys(), QStringList{"meeting-detected:" + model_.activePrompt()->app.bundleID});
            calls_ << QStringLiteral("present");
        });
        QObject::connect(&model_, &MeetingDetectionPromptModel::windowDismissalRequested, [this] {
            ASSERT_TRUE(model_.activePrompt()) << "the dismissal reads the prompt it closes";
            calls_ << QStringLiteral("dismiss ") + model_.activePrompt()->app.bundleID;
        });
    }

    QStringList noticeKeys() const {
        QStringList keys;
        for (const AppNotice& notice : center_.notices()) {
            keys << notice.deduplicationKey;
        }
        return keys;
    }

    // Declared before model_, whose constructor takes the defaults and the center; both are
    // therefore built before the model and destroyed after it.
    UserDefaults defaults_;
    AppNoticeCenter center_{[] { return t0; }};
    MeetingDetectionPromptModel model_{center_, defaults_};
    QStringList calls_;
};

} // namespace

TEST_F(PromptModelTest, PresentsOnePromptAtATimeAndIgnoresAnEqualOne) {
    test::LogCapture log;
    model_.present({zoom, t0});
    const AppNotice first = center_.notices().value(0);
    EXPECT_EQ(first.category, AppNoticeCategory::meetingDetected);
    EXPECT_EQ(first.message, QStringLiteral("Zoom"));
    EXPECT_EQ(first.createdAt, t0);

    // App and detection time both match, so the model returns early: the notice keeps its id and
    // no second log line appears.
    model_.present({zoom, t0});
    EXPECT_EQ(center_.notices().value(0).id, first.id);
    EXPECT_EQ(log.matching("Meeting detection prompt model present").size(), 1);

    // The same app detected later: a new notice, presented again.
    model_.present({zoom, t0.addSecs(5)});
    EXPECT_NE(center_.notices().value(0).id, first.id);
    EXPECT_EQ(center_.notices().value(0).createdAt, t0.addSecs(5));

    // Another app replaces the prompt without a dismissal.
    model_.present({chrome, t0.addSecs(6)});
    EXPECT_EQ(noticeKeys(), QStringList{"meeting-detected:com.google.Chrome"});
    // Four calls to present gave three presentations. The equal one is missing, and the change
    // from Zoom to Chrome adds no dismissal in between.
    EXPECT_EQ(calls_, (QStringList{"present", "present", "present"}));
    EXPECT_EQ(log.matching("Meeting detection prompt model present "),
              (QStringList{"Meeting detection prompt model present us.zoom.xos",
                           "Meeting detection prompt model present us.zoom.xos",
                           "Meeting detection prompt model present com.google.Chrome"}));
}

TEST_F(PromptModelTest, ClearAndWithdrawWithoutAPromptDoNothing) {
    test::LogCapture log;
    model_.clear();
    model_.withdrawUnanswered(t0);
    EXPECT_TRUE(calls_.isEmpty());
    EXPECT_TRUE(log.matching("Meeting detection").isEmpty());
    EXPECT_TRUE(center_.inboxNotices().isEmpty());
}

// A missed call belongs to whoever owned the inbox when the prompt appeared. A call prompted under
// user-a must not turn up in the inbox of user-b, so the model has to compare the owner at
// withdrawal with the one at presentation.
TEST_F(PromptModelTest, WithdrawalFilesTheMissedCallInTheSameOwnersInboxOnly) {
    struct Case {
        const char* name;
        std::optional<QString> ownerAtPresent;
        std::optional<QString> ownerAtWithdraw;
        bool files;
    };
    // Having no owner counts as an owner of its own: nobody at both times matches and files the
    // notice, while a sign-in or sign-out in between does not.
    const std::vector<Case> cases{
        {"same owner", QStringLiteral("user-a"), QStringLiteral("user-a"), true},
        {"nobody both times", std::nullopt, std::nullopt, true},
        {"account switch", QStringLiteral("user-a"), QStringLiteral("user-b"), false},
        {"signed out meanwhile", QStringLiteral("user-a"), std::nullopt, false},
        {"signed in meanwhile", std::nullopt, QStringLiteral("user-b"), false},
    };
    for (const Case& c : cases) {
        // Each case gets its own center and model, since a notice filed by an earlier case would
        // upset the inbox counts of 0 or 1 below.
        UserDefaults defaults;
        AppNoticeCenter center([] { return t0; });
        MeetingDetectionPromptModel model(center, defaults);
        int dismissals = 0;
        QObject::connect(&model, &MeetingDetectionPromptModel::windowDismissalRequested,
                         [&] { ++dismissals; });
        center.attachInbox(c.ownerAtPresent);
        model.present({chrome, t0});
        center.attachInbox(c.ownerAtWithdraw);
        model.withdrawUnanswered(t0.addSecs(40));

        EXPECT_FALSE(model.activePrompt()) << c.name;
        // The window closes in every case, whether or not the missed call is filed.
        EXPECT_EQ(dismissals, 1) << c.name;
        EXPECT_TRUE(center.notices().isEmpty()) << c.name << ": the missed call never enters the live list";
        ASSERT_EQ(center.inboxNotices().size(), c.files ? 1 : 0) << c.name;
        if (c.files) {
            const AppNotice notice = center.inboxNotices().constFirst();
            EXPECT_TRUE(notice.deduplicationKey.startsWith("call-not-recorded-")) << c.name;
            EXPECT_EQ(notice.category, AppNoticeCategory::callNotRecorded);
            // The notice is dated by the withdrawal, 40 seconds after t0, while its message names
            // the time the call was detected, t0 itself.
            EXPECT_EQ(notice.createdAt, t0.addSecs(40));
            EXPECT_EQ(notice.message, localizedFormat(defaults, "notification_call_not_recorded_browser",
                                                      {"Chrome", shortTime(t0)}));
            EXPECT_TRUE(center.unreadNoticeIDs().contains(notice.id));
        }
    }
}

TEST_F(PromptModelTest, TwoWithdrawalsOfOneAppFileTwoNotices) {
    // The first call is detected at t0 and withdrawn at 40 seconds, the second at 100 and 140.
    // Their keys must differ so that both missed calls stay in the inbox as separate entries.
    for (int call = 0; call < 2; ++call) {
        model_.present({zoom, t0.addSecs(call * 100)});
        model_.withdrawUnanswered(t0.addSecs(call * 100 + 40));
    }
    ASSERT_EQ(center_.inboxNotices().size(), 2);
    EXPECT_NE(center_.inboxNotices()[0].deduplicationKey, center_.inboxNotices()[1].deduplicationKey);
    EXPECT_EQ(calls_, (QStringList{"present", "dismiss us.zoom.xos", "present", "dismiss us.zoom.xos"}));
}

TEST(PromptModelWithoutCallbacksTest, StillUpdatesStateAndNotices) {
    UserDefaults defaults;
    AppNoticeCenter center([] { return t0; });
    // Nothing is connected to this model, so the prompt and the notice have to change in the model
    // itself and not in a reaction to its signals.
    MeetingDetectionPromptModel model(center, defaults);
    model.present({zoom, t0});
    EXPECT_EQ(center.notices().size(), 1);
    model.clear();
    EXPECT_FALSE(model.activePrompt());
    EXPECT_TRUE(center.notices().isEmpty());
}

namespace {

class ReminderModelTest : public ::testing::Test {
protected:
    ReminderModelTest() {
        QObject::connect(&model_, &MeetingEndedReminderModel::systemNotificationPresentationRequested,
                         [this](const MeetingEndedReminder& reminder) {
                             calls_ << QStringLiteral("present ") + reminder.app.bundleID;
                         });
        QObject::connect(&model_, &MeetingEndedReminderModel::systemNotificationDismissalRequested, [this] {
            // The reverse of the prompt model's order: the reminder is already reset when the
            // dismissal is emitted. A slot that needs to know the app must have kept it from the
            // presentation signal.
            EXPECT_FALSE(model_.activeReminder());
            calls_ << QStringLiteral("dismiss");
        });
    }

    UserDefaults defaults_;
    AppNoticeCenter center_{[] { return t0; }};
    MeetingEndedReminderModel model_{center_, defaults_};
    QStringList calls_;
};

} // namespace

TEST_F(ReminderModelTest, PresentsUnderOneKeyAndNamesThePlannedStopTime) {
    test::LogCapture log;
    const MeetingEndedReminder reminder{chrome, t0, 600};
    model_.present(reminder);
    // An equal reminder is ignored. The four calls to present in this test therefore leave three
    // signals and three log lines.
    model_.present(reminder);
    ASSERT_EQ(center_.notices().size(), 1);
    const AppNotice notice = center_.notices().constFirst();
    EXPECT_EQ(notice.deduplicationKey, QStringLiteral("meeting-ended"));
    EXPECT_EQ(notice.category, AppNoticeCategory::meetingEnded);
    EXPECT_EQ(notice.priority, AppNoticePriority::urgent);
    EXPECT_EQ(notice.deliveryChannels,
              (std::set{AppNoticeDeliveryChannel::menuBar, AppNoticeDeliveryChannel::menuBarIcon}));
    EXPECT_FALSE(notice.filesInInbox);
    EXPECT_EQ(notice.createdAt, t0);
    EXPECT_EQ(notice.title, localizedFormat(defaults_, "meeting_ended_reminder_title_browser", {"Chrome"}));
    // The comparison above would also hold if both sides were the bare key, so this shows that a
    // text was really found.
    EXPECT_NE(notice.title, QStringLiteral("meeting_ended_reminder_title_browser"));
    // The planned stop is the end of the meeting plus the delay in seconds: 10:00 UTC plus 600
    // seconds is 10:10 UTC, shown in local time.
    EXPECT_TRUE(notice.message.contains(shortTime(t0.addSecs(600))));
    EXPECT_EQ(notice.message,
              localizedFormat(defaults_, "meeting_ended_reminder_message", {shortTime(t0.addSecs(600))}));
    // An app of the meeting kind takes the plain title; only the browser kind uses the text with
    // the browser suffix.
    EXPECT_EQ(MeetingEndedReminder({zoom, t0, 600}).title(defaults_),
              localizedFormat(defaults_, "meeting_ended_reminder_title", {"Zoom"}));

    // Same app, another end: replaced in place under the same key.
    model_.present({chrome, t0.addSecs(60), 600});
    model_.present({zoom, t0.addSecs(90), 600});
    EXPECT_EQ(center_.notices().size(), 1);
    EXPECT_EQ(center_.notices().constFirst().createdAt, t0.addSecs(90));
    EXPECT_EQ(calls_,
              (QStringList{"present com.google.Chrome", "present com.google.Chrome", "present us.zoom.xos"}));
    EXPECT_EQ(log.matching("Meeting ended reminder present ").size(), 3);
}

TEST_F(ReminderModelTest, ClearRemovesEveryMeetingEndedNoticeAndIsQuietWithoutOne) {
    test::LogCapture log;
    model_.clear();
    EXPECT_TRUE(calls_.isEmpty());
    EXPECT_TRUE(log.matching("Meeting ended reminder").isEmpty());

    model_.present({zoom, t0, 600});
    // The copy keeps the meetingEnded category but gets its own id and key. A clear that looked
    // only for the model's own notice, or for the exact key meeting-ended, would leave it behind.
    AppNotice stray = center_.notices().constFirst();
    stray.id = QUuid::createUuid();
    stray.deduplicationKey = QStringLiteral("meeting-ended-elsewhere");
    center_.publish(stray);
    center_.attachInbox(QStringLiteral("user-a"));
    // The same notice is put in the inbox as well, to show that clear works on the live list
    // alone.
    center_.publishToInbox(stray);

    model_.clear();
    EXPECT_TRUE(center_.notices().isEmpty());
    EXPECT_EQ(center_.inboxNotices().size(), 1) << "the inbox is not touched";
    EXPECT_EQ(calls_, (QStringList{"present us.zoom.xos", "dismiss"}));
    EXPECT_EQ(log.matching("Meeting ended reminder clear").size(), 1);
}

TEST(ReminderModelStartTest, AnInitialReminderShowsAtOnceWithoutLogOrCallback) {
    test::LogCapture log;
    UserDefaults defaults;
    AppNoticeCenter center([] { return t0; });
    // Nothing can connect before the constructor returns, so a signal sent from it would reach no
    // one. Code that starts with a reminder has to read activeReminder() instead.
    const MeetingEndedReminderModel model(center, defaults, MeetingEndedReminder{zoom, t0, 600});
    ASSERT_TRUE(model.activeReminder());
    EXPECT_EQ(center.notices().size(), 1);
    EXPECT_TRUE(log.matching("Meeting ended reminder").isEmpty());
}
