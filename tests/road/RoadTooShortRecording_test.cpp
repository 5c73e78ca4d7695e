#include "RoadFixture.h"

#include "detection/pending/DiscardedRecordingStore.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/TransientNoticeBanner.h"
#include "ui/menubar/MenuContentView.h"
#include "ui/menubar/MenuRecordButton.h"
#include "ui/sidebar/MeetingNotesRecordingButton.h"
#include "ui/window/MeetingNotesView.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>

namespace corvel {
namespace {

using test::RoadFixture;
using test::runSync;
using test::spinUntil;

// A recording under the minimum length over the whole road: recorded from the test sound server's
// microphone, started from the tray panel or from the window's own record button, with the window open.
class RoadTooShortRecording : public RoadFixture, public ::testing::WithParamInterface<bool> {
protected:
    QString text(const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), app_->defaults());
    }

    // The visible texts of the window, so a line that should not be there is found wherever it is.
    static QStringList visibleTexts(const QWidget& root) {
        QStringList texts;
        for (const QLabel* label : root.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&root) && !label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        return texts;
    }
};

class RoadTooShortRecordingListed : public RoadFixture {};

TEST_P(RoadTooShortRecording, ShowsTheDiscardNoticeOnHomeAndOpensNothing) {
    const bool fromTray = GetParam();
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    ASSERT_EQ(app_->ownerID(), kUserID);
    app_->defaults().setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    app_->status().setHasCompletedOnboarding(true);
    auto view =
        std::make_unique<MeetingNotesView>(app_->app().makeWindowSession(), app_->app().windowEnvironment());
    view->resize(1200, 760);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_EQ(view->gate().kind, MeetingNotesWindowGate::Kind::layout);
    settle();
    // The tray panel as the app builds it; the window is open already, so opening it does nothing.
    MenuContentActions actions;
    actions.openMeetingNotesWindow = [] {};
    MenuContentView panel(app_->app().menuContentModels(), std::move(actions));

    playTone(6);
    if (fromTray) {
        QTest::mouseClick(panel.recordButton(), Qt::LeftButton);
    } else {
        auto* const record = view->findChild<MeetingNotesRecordingButton*>();
        ASSERT_NE(record, nullptr);
        record->recordButton()->click();
    }
    ASSERT_TRUE(spinUntil([this] { return app_->status().state() == RecordingState::recording; }, 60000));
    const QUuid meeting = app_->viewModel().activePendingMeetingID().value_or(QUuid());
    ASSERT_FALSE(meeting.isNull());
    runFor(3.0);
    stopRecording();
    ASSERT_TRUE(spinUntil([this] { return app_->status().transientNotice().has_value(); }, 30000));
    settle();
    EXPECT_EQ(app_->status().transientNotice()->message, text("recording_discarded_too_short"));
    EXPECT_EQ(view->detailPage(), MeetingNotesDetailPage::Kind::home);
    const auto* banner = view->findChild<TransientNoticeBanner*>(QStringLiteral("TransientNoticeBanner"));
    ASSERT_NE(banner, nullptr) << "the home list shows the notice";
    EXPECT_TRUE(banner->isVisibleTo(view.get()));

    // The window's periodic work (the service's recordings, the workspace) has its turns: the
    // discarded meeting is neither opened nor reported by any of them.
    advanceBy(60);
    EXPECT_FALSE(app_->pendingMeetings().containsMeeting(meeting));
    EXPECT_TRUE(app_->pendingMeetings().meetings().isEmpty());
    EXPECT_EQ(view->detailPage(), MeetingNotesDetailPage::Kind::home);
    EXPECT_FALSE(view->notesModel().selectedNoteID().has_value()) << "no note is opened";
    EXPECT_FALSE(view->notesModel().errorMessage().has_value())
        << view->notesModel().errorMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(visibleTexts(*view).contains(text("meeting_notes_read_error")));
}

// The recording's live session made it known to the service, which lists it among the account's
// recordings once the stream was cut: still being processed, or failed as cut short. A window opened
// afterwards syncs and lists the service's recordings again; the discarded meeting stays gone.
TEST_F(RoadTooShortRecordingListed, TheServiceListingTheRecordingNeverBringsItBack) {
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    ASSERT_EQ(app_->ownerID(), kUserID);
    app_->defaults().setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    app_->status().setHasCompletedOnboarding(true);
    const auto openWindow = [this] {
        auto view = std::make_unique<MeetingNotesView>(app_->app().makeWindowSession(),
                                                       app_->app().windowEnvironment());
        view->resize(1200, 760);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    };
    struct Case {
        const char* name;
        QJsonObject fields;
    };
    const std::vector<Case> cases{
        {"processing", {{QStringLiteral("state"), QStringLiteral("processing")}}},
        {"failed as cut short",
         {{QStringLiteral("state"), QStringLiteral("failed")},
          {QStringLiteral("error"), QStringLiteral("realtime_final_truncated")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = openWindow();
        settle();
        playTone(6);
        const Started started = startRecording();
        ASSERT_FALSE(started.meeting.isNull());
        runFor(3.0);
        stopRecording();
        ASSERT_TRUE(spinUntil([this] { return app_->status().transientNotice().has_value(); }, 30000));
        settle();
        view.reset();

        QJsonObject fields{{QStringLiteral("client_id"), text::uuidText(started.meeting)},
                           {QStringLiteral("title"), QStringLiteral("Meeting")},
                           {QStringLiteral("dismissed"), false},
                           {QStringLiteral("recoverable"), true},
                           {QStringLiteral("audio_available"), true},
                           {QStringLiteral("accepted_bytes"), 96000},
                           {QStringLiteral("started_at"), QStringLiteral("2026-01-01T09:00:00Z")},
                           {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T09:00:03Z")}};
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it) {
            fields.insert(it.key(), it.value());
        }
        workspace_.editFromAnotherDevice(kUserID, QStringLiteral("recording"),
                                         text::uuidText(started.meeting), fields,
                                         QDateTime::currentDateTimeUtc());

        // The window opens again: it syncs the workspace, which pulls the listing, and lists the
        // service's recordings, as every later refresh does.
        const int pullsBefore = workspace_.pulls();
        view = openWindow();
        ASSERT_TRUE(spinUntil(
            [&] { return workspace_.pulls() > pullsBefore && !app_->syncEngine().isSyncing(kUserID); },
            30000));
        settle();
        runSync(app_->finalizer().refreshServerRecordings());
        advanceBy(60);
        EXPECT_FALSE(app_->pendingMeetings().containsMeeting(started.meeting));
        EXPECT_TRUE(app_->pendingMeetings().meetings().isEmpty());
        EXPECT_EQ(view->detailPage(), MeetingNotesDetailPage::Kind::home);
        EXPECT_FALSE(view->notesModel().selectedNoteID().has_value()) << "no note is opened";
        EXPECT_FALSE(view->notesModel().errorMessage().has_value())
            << view->notesModel().errorMessage().value_or(QString()).toStdString();
        EXPECT_FALSE(app_->viewModel().isBeingRecorded(started.meeting)) << "no hold is left behind";
        // Thrown away here, the recording is hidden, never deleted from the service.
        settle();
        EXPECT_TRUE(service_
                        ->requestsTo("DELETE", QStringLiteral("/v1/recordings/") +
                                                   text::uuidText(started.meeting, text::LetterCase::Lower))
                        .isEmpty());
        app_->status().setTransientNotice(std::nullopt);
    }
}

// The service still lists the discarded run when the app starts again (as failed, cut short): the
// restarted app leaves it out; once the service lists it no more, the app forgets it.
TEST_F(RoadTooShortRecordingListed, StaysGoneAfterARestart) {
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    ASSERT_EQ(app_->ownerID(), kUserID);
    app_->status().setHasCompletedOnboarding(true);
    playTone(6);
    const Started started = startRecording();
    ASSERT_FALSE(started.meeting.isNull());
    runFor(3.0);
    stopRecording();
    ASSERT_TRUE(spinUntil([this] { return app_->status().transientNotice().has_value(); }, 30000));
    settle();

    const auto list = [this](const QString& clientID, bool deleted) {
        workspace_.editFromAnotherDevice(
            kUserID, QStringLiteral("recording"), clientID,
            QJsonObject{{QStringLiteral("client_id"), clientID},
                        {QStringLiteral("title"), QStringLiteral("Meeting")},
                        {QStringLiteral("state"), QStringLiteral("failed")},
                        {QStringLiteral("error"), QStringLiteral("realtime_final_truncated")},
                        {QStringLiteral("dismissed"), false},
                        {QStringLiteral("recoverable"), true},
                        {QStringLiteral("audio_available"), true},
                        {QStringLiteral("accepted_bytes"), 96000},
                        {QStringLiteral("started_at"), QStringLiteral("2026-01-01T09:00:00Z")},
                        {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T09:00:03Z")}},
            QDateTime::currentDateTimeUtc(), deleted);
    };
    // The window's sync pulls the listing, and the service's recordings are listed again.
    const auto openWindowAndList = [this] {
        const int pullsBefore = workspace_.pulls();
        auto view = std::make_unique<MeetingNotesView>(app_->app().makeWindowSession(),
                                                       app_->app().windowEnvironment());
        view->resize(1200, 760);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        EXPECT_TRUE(spinUntil(
            [&] { return workspace_.pulls() > pullsBefore && !app_->syncEngine().isSyncing(kUserID); },
            30000));
        settle();
        runSync(app_->finalizer().refreshServerRecordings());
        advanceBy(60);
        return view;
    };
    const QString discarded = text::uuidText(started.meeting);
    const QString other = text::uuidText(QUuid::createUuid());
    list(discarded, false);
    list(other, false);

    app_.reset();
    settle();
    launch();
    ASSERT_EQ(app_->ownerID(), kUserID) << "the stored session is restored";
    auto view = openWindowAndList();
    EXPECT_TRUE(app_->pendingMeetings().containsMeeting(QUuid(other))) << "the listing reached the home list";
    EXPECT_FALSE(app_->pendingMeetings().containsMeeting(started.meeting))
        << "the discarded run came back after the restart";
    EXPECT_EQ(view->detailPage(), MeetingNotesDetailPage::Kind::home);

    // The service lists it no more: nothing of it is kept.
    list(discarded, true);
    view.reset();
    view = openWindowAndList();
    const QVariantMap kept = app_->defaults()
                                 .dictionary(QString::fromLatin1(DiscardedRecordingStore::kKey))
                                 .value_or(QVariantMap());
    EXPECT_FALSE(kept.contains(kUserID)) << "kept after the service stopped listing it";
}

INSTANTIATE_TEST_SUITE_P(Starts, RoadTooShortRecording, ::testing::Bool(), [](const auto& generated) {
    return generated.param ? std::string("fromTheTray") : std::string("fromTheWindow");
});

} // namespace
} // namespace corvel
