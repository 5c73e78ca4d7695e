#include "road/RoadFixture.h"

#include "foundation/UserDefaults.h"
#include "notices/SystemNotificationController.h"
#include "platform/ApplicationActivitySource.h"
#include "recording/RecordingStatusModel.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelTheme.h"
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"
#include "ui/sidebar/MeetingNotesRecordingButton.h"
#include "ui/sidebar/NotificationsNudgeCard.h"
#include "ui/sidebar/SidebarIconButton.h"
#include "ui/sidebar/SidebarLibraryModel.h"
#include "ui/window/MeetingNotesPageEnvironments.h"
#include "ui/window/MeetingNotesView.h"

#include "notices/AppNotice.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLocale>
#include <QTest>

namespace corvel {
namespace {

using test::RoadFixture;
using test::runSync;

// The sidebar of a notes window over the app itself, recording from the test sound server into the
// stand-in: what a user sees of one recording, from the record button to the ready note's notice.
class SidebarRoad : public RoadFixture {
protected:
    MeetingNotesNavigationSidebar& openSidebar() {
        sidebar_ = std::make_unique<MeetingNotesNavigationSidebar>(
            MeetingNotesPageEnvironments::sidebar(app_->app().windowEnvironment()));
        QObject::connect(sidebar_.get(), &MeetingNotesNavigationSidebar::startRecordingRequested,
                         sidebar_.get(), [this] { app_->viewModel().toggleRecording(); });
        QObject::connect(sidebar_.get(), &MeetingNotesNavigationSidebar::notePathOpenRequested,
                         sidebar_.get(), [this](const QString& path) { openedPaths_.append(path); });
        sidebar_->follow(app_->notesViewModel(), true);
        sidebar_->resize(260, 720);
        sidebar_->show();
        return *sidebar_;
    }

    void TearDown() override {
        sidebar_.reset();
        RoadFixture::TearDown();
    }

    // The library's row of `key`, as the list shows it to assistive technology; empty while absent.
    QString rowText(const QString& key) const {
        const SidebarLibraryModel& model = *sidebar_->libraryModel();
        const int row = model.rowOfKey(key);
        return row < 0 ? QString() : model.index(row).data(Qt::AccessibleTextRole).toString();
    }

    std::unique_ptr<MeetingNotesNavigationSidebar> sidebar_;
    QStringList openedPaths_;
};

TEST_F(SidebarRoad, RecordsFromTheSidebarAndOpensTheReadyNoteFromTheInbox) {
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    ASSERT_EQ(app_->ownerID(), kUserID);
    MeetingNotesNavigationSidebar& sidebar = openSidebar();
    CorvelButton* record = sidebar.recordingButton()->recordButton();
    ASSERT_TRUE(record->isEnabled());

    playTone(14);
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil(
        [this] {
            return app_->status().state() == RecordingState::recording &&
                   app_->viewModel().activePendingMeetingID().has_value();
        },
        60000))
        << app_->status().errorMessage().value_or(QString()).toStdString();
    const QUuid meeting = *app_->viewModel().activePendingMeetingID();
    const QString pendingKey = QStringLiteral("pending:") + meeting.toString(QUuid::WithoutBraces);
    // The pending row names its state: recording now, then waiting for the service's note.
    const PendingMeeting recording = *app_->pendingMeetings().meeting(meeting);
    const QString recordingText = rowText(pendingKey);
    ASSERT_FALSE(recordingText.isEmpty());
    EXPECT_EQ(record->variant(), CorvelButtonVariant::danger);
    runFor(8);
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const std::optional<PendingMeeting> row = app_->pendingMeetings().meeting(meeting);
            return row && row->state == PendingMeetingState::awaitingServerNote;
        },
        60000));
    ASSERT_TRUE(test::spinUntil([&] { return rowText(pendingKey) != recordingText; }, 10000));
    EXPECT_TRUE(rowText(pendingKey).startsWith(recording.title)) << rowText(pendingKey).toStdString();
    EXPECT_EQ(record->variant(), CorvelButtonVariant::primary);

    // Settled: the pending row gives way to the note's row, and the bell shows an unread notice in
    // the accent colour (a ready note needs no attention).
    const QString clientID = text::uuidText(recording.clientID(), text::LetterCase::Lower);
    ASSERT_TRUE(advanceUntil([&] {
        return !app_->pendingMeetings().containsMeeting(meeting) && app_->markers().markers().isEmpty();
    }));
    // The window reloads its list when the sync brings a note; this one is reloaded by hand.
    MeetingNotesViewModel& notes = app_->notesViewModel();
    notes.reloadNotes();
    QString noteKey;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (const MeetingNoteItem& item : notes.notes()) {
                if (item.workspaceID == QStringLiteral("note-") + clientID) {
                    noteKey = QStringLiteral("note:") + item.id();
                }
            }
            return !noteKey.isEmpty() && sidebar.libraryModel()->rowOfKey(noteKey) >= 0;
        },
        30000))
        << "rows: " << sidebar.libraryModel()->rowCount();
    EXPECT_TRUE(test::spinUntil([&] { return sidebar.libraryModel()->rowOfKey(pendingKey) < 0; }, 30000));
    EXPECT_EQ(rowText(noteKey), road_->noteTitle);
    ASSERT_TRUE(test::spinUntil([&] { return sidebar.bellButton()->dot().has_value(); }, 30000));
    EXPECT_EQ(*sidebar.bellButton()->dot(), CorvelTheme::color(CorvelTheme::Role::accent, sidebar.palette()));

    // The inbox's row of the note hands its path to the window.
    QTest::mouseClick(sidebar.bellButton(), Qt::LeftButton);
    ASSERT_NE(sidebar.inboxPopup(), nullptr);
    // The ready note's notice, as the finaliser published it.
    std::optional<AppNotice> ready;
    for (const AppNotice& notice : app_->notices().inboxNotices()) {
        if (notice.noteID) {
            ready = notice;
        }
    }
    ASSERT_TRUE(ready.has_value());
    QAbstractButton* noteRow = nullptr;
    for (QAbstractButton* button : sidebar.inboxPopup()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == ready->title && button->accessibleDescription() == ready->message) {
            noteRow = button;
        }
    }
    ASSERT_NE(noteRow, nullptr);
    noteRow->click();
    EXPECT_EQ(openedPaths_, QStringList{QLatin1Char('/') + *ready->noteID});
    EXPECT_TRUE(ready->noteID->endsWith(QStringLiteral("note-") + clientID)) << ready->noteID->toStdString();
    EXPECT_FALSE(sidebar.isNotificationInboxPresented());
    EXPECT_FALSE(sidebar.bellButton()->dot().has_value());
}

TEST_F(SidebarRoad, TheHomePageTellsOfAMeetingPromptLostWhileNotificationsWereOffUntilTheyAreOn) {
    // The desktop runs no notification server: a detected meeting's prompt cannot reach the user.
    notificationServer_.reset();
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    app_->defaults().setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    app_->status().setHasCompletedOnboarding(true);
    const QDateTime detectedAt = QDateTime::currentDateTime().addSecs(-300);
    EXPECT_FALSE(runSync(app_->notifications().deliverMeetingDetected(MeetingDetectionPrompt{
        MeetingDetectionApp{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom")}, detectedAt})));
    ASSERT_TRUE(app_->notifications().missedMeetingAlert().has_value());

    // The window as the app opens it, on its home page.
    MeetingNotesView view(app_->app().makeWindowSession(), app_->app().windowEnvironment());
    view.resize(1200, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(test::spinUntil([&] { return view.detailPage() == MeetingNotesDetailPage::Kind::home; }));
    auto* card = view.findChild<NotificationsNudgeCard*>();
    ASSERT_NE(card, nullptr) << "the window has a notification controller, so the home page places the card";
    EXPECT_TRUE(card->isVisible());
    const QString time = QLocale::system().toString(detectedAt.time(), QLocale::ShortFormat);
    const QString title = card->titleLabel()->text();
    EXPECT_TRUE(title.contains(QStringLiteral("Zoom")) && title.contains(time)) << title.toStdString();

    // Refused notifications: the card leads to the desktop's settings.
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Open System Settings"));

    // The user turns a notification server on there and comes back to the app: the card goes.
    notificationServer_ = std::make_unique<test::FakeNotificationServer>(QStringLiteral("road-notify-later"));
    ASSERT_TRUE(test::spinUntil([this] { return notificationServer_->start(); }, 60000));
    ApplicationActivitySource* const activity = app_->app().windowEnvironment().activity;
    ASSERT_NE(activity, nullptr);
    Q_EMIT activity->becameActive();
    ASSERT_TRUE(test::spinUntil([&] { return !card->isVisible(); }, 30000));
    EXPECT_EQ(app_->notifications().authorizationState(), SystemNotificationAuthorizationState::authorized);
    EXPECT_FALSE(app_->notifications().missedMeetingAlert().has_value());
}

} // namespace
} // namespace corvel
