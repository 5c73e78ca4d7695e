#include "road/RoadFixture.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "recording/RecordingStatusModel.h"
#include "transcription/RecordingTranscriptModel.h"
#include "ui/design/CorvelButton.h"
#include "ui/detail/EmptyStateCard.h"
#include "ui/detail/PendingMeetingDetailView.h"
#include "ui/detail/TranscriptAudioPlayerView.h"
#include "ui/detail/TranscriptContentView.h"
#include "ui/detail/TranscriptTabView.h"
#include "ui/shared/SilenceWarningBanner.h"
#include "ui/window/MeetingNotesPageEnvironments.h"
#include "ui/window/MeetingNotesView.h"
#include "ui/window/PendingMeetingPage.h"

#include <QTest>

#include <algorithm>

namespace corvel {
namespace {

using test::RoadFixture;
using test::runSync;
using test::spinUntil;

// The note pages over the whole road: the app signed in to the stand-in, recording from the test
// sound server's microphone while a tone plays, its window open on the recording's page; then the
// settled note's transcript played into the test sink.
class RoadNotePages : public RoadFixture {
protected:
    QString text(const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), app_->defaults());
    }

    // Only what the window has built: looking must not build the page before the window shows it.
    static PendingMeetingDetailView* pendingDetail(const MeetingNotesView& view) {
        auto* page = view.findChild<PendingMeetingPage*>();
        return page != nullptr ? page->meetingDetailView() : nullptr;
    }

    bool awaitSettledRecording(const Started& recording) {
        return advanceUntil([&] {
            return !app_->pendingMeetings().containsMeeting(recording.meeting) &&
                   app_->markers().markers().isEmpty() && !QFile::exists(recording.wav);
        });
    }
};

TEST_F(RoadNotePages, ARecordingsPageFollowsItToItsNoteWhichThenPlaysTurnByTurn) {
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    ASSERT_EQ(app_->ownerID(), kUserID);
    app_->defaults().setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    // The service hears no words until the test lets it.
    road_->script.clear();

    app_->status().setHasCompletedOnboarding(true);
    auto view =
        std::make_unique<MeetingNotesView>(app_->app().makeWindowSession(), app_->app().windowEnvironment());
    view->resize(1200, 760);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_EQ(view->gate().kind, MeetingNotesWindowGate::Kind::layout);

    // What the page said while the live transcript connected (looked at after the page's own
    // handlers of the same changes: the page, built when first asked for, is asked for first).
    ASSERT_NE(view->pageWidget(MeetingNotesDetailPage::Kind::pendingMeeting), nullptr);
    QStringList whileConnecting;
    const auto look = [&] {
        if (app_->transcript().state().kind != RecordingTranscriptModel::State::Kind::connecting) {
            return;
        }
        if (PendingMeetingDetailView* detail = pendingDetail(*view); detail != nullptr) {
            whileConnecting.append(detail->placeholder()->isVisible() ? detail->transcriptTitle()
                                                                      : QStringLiteral("(no placeholder)"));
        }
    };
    QObject::connect(&app_->transcript(), &RecordingTranscriptModel::stateChanged, view.get(), look);
    QObject::connect(&app_->pendingMeetings(), &PendingMeetingsModel::meetingsChanged, view.get(), look);
    QObject::connect(&app_->pendingMeetings(), &PendingMeetingsModel::selectedMeetingIDChanged, view.get(),
                     look);

    playTone(14);
    const Started recording = startRecording();
    ASSERT_FALSE(recording.clientID.isEmpty());
    ASSERT_EQ(view->detailPage(), MeetingNotesDetailPage::Kind::pendingMeeting);
    PendingMeetingDetailView* detail = pendingDetail(*view);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->meeting().id, recording.meeting);
    ASSERT_FALSE(whileConnecting.isEmpty());
    EXPECT_EQ(whileConnecting.constFirst(), text("pending_meeting_transcript_connecting_title"));
    ASSERT_TRUE(spinUntil(
        [&] { return app_->transcript().state().kind == RecordingTranscriptModel::State::Kind::streaming; },
        30000));
    EXPECT_TRUE(detail->placeholder()->isVisible());
    EXPECT_FALSE(detail->searchRow()->isVisible());
    ASSERT_NE(detail->stopButton(), nullptr);

    // No speech reported yet: the recorder's silence warning shows on the page, with its dismissal.
    app_->status().setIsNotHearingSpeech(true);
    EXPECT_TRUE(detail->silenceBanner()->isVisible()) << app_->status().isNotHearingSpeech();

    // The first words bring the transcript and its search, and end the warning.
    road_->script = standin::StandInRoad::defaultScript();
    ASSERT_TRUE(spinUntil([&] { return detail->searchRow()->isVisible(); }, 30000));
    EXPECT_TRUE(detail->content()->isVisible());
    EXPECT_FALSE(detail->placeholder()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !detail->silenceBanner()->isVisible(); }, 10000));

    // Stopped from the page: the meeting waits for its note, and says so (the open window settles
    // it as soon as the service has the note, so the page is looked at as the state changes).
    const QString played = root_.filePath(QStringLiteral("played.wav"));
    QStringList awaitingBadges;
    QObject::connect(&app_->pendingMeetings(), &PendingMeetingsModel::meetingsChanged, view.get(), [&] {
        const std::optional<PendingMeeting> meeting = app_->pendingMeetings().meeting(recording.meeting);
        if (!meeting || meeting->state != PendingMeetingState::awaitingServerNote ||
            !awaitingBadges.isEmpty()) {
            return;
        }
        awaitingBadges.append(detail->stateBadge() != nullptr ? detail->stateBadge()->accessibleName()
                                                              : QStringLiteral("(no badge)"));
        awaitingBadges.append(detail->stopButton() != nullptr ? QStringLiteral("(stop offered)") : QString());
        // The recording's own audio, before the settled note lets it go.
        QFile::copy(recording.wav, played);
    });
    // Long enough to be kept (a recording under five seconds leaves nothing).
    runFor(7);
    ASSERT_NE(detail->stopButton(), nullptr);
    ASSERT_TRUE(detail->stopButton()->isVisible() && detail->stopButton()->isEnabled());
    detail->stopButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !awaitingBadges.isEmpty(); }, 60000));
    EXPECT_EQ(awaitingBadges, (QStringList{text("pending_meeting_awaiting_title"), QString()}));
    ASSERT_TRUE(QFile::exists(played));
    view.reset();

    // The service's note of the recording, its transcript tab playing the recording into the sink:
    // the highlight moves from turn to turn as the audio goes on.
    ASSERT_TRUE(awaitSettledRecording(recording));
    const std::optional<MeetingNoteItem> item = listedNote(QStringLiteral("note-") + recording.clientID);
    ASSERT_TRUE(item);
    MeetingNotesViewModel& notes = app_->notesViewModel();
    notes.selectNote(item->id());
    ASSERT_TRUE(spinUntil(
        [&] { return !notes.isLoadingSelectedContent() && notes.selectedDetail().has_value(); }, 30000));
    const MeetingNoteDetail note = *notes.selectedDetail();
    ASSERT_GE(note.speakerTurns.size(), 3);

    MeetingNoteDetailEnvironment environment =
        MeetingNotesPageEnvironments::detail(app_->app().windowEnvironment());
    environment.clock = &systemClock_;
    MeetingNoteAudioPlayer player(app_->defaults(), systemClock_, environment.localPlaybackEngines);
    TranscriptTabView tab(note, player, std::nullopt, {}, {MeetingNoteDetailTab::Transcript},
                          MeetingNoteDetailTab::Transcript, {}, {}, std::nullopt, TranscriptSearchState{},
                          environment);
    tab.resize(900, 600);
    tab.show();
    player.load(played);
    ASSERT_TRUE(spinUntil([&] { return player.isAudioAvailable(); }, 10000));
    QList<qsizetype> highlighted;
    QObject::connect(&player, &MeetingNoteAudioPlayer::currentTimeChanged, &tab, [&] {
        if (const std::optional<qsizetype> active = tab.activeTurnIndex();
            active && (highlighted.isEmpty() || highlighted.constLast() != *active)) {
            highlighted.append(*active);
        }
    });
    player.play(0);
    ASSERT_TRUE(spinUntil([&] { return tab.activeTurnIndex().value_or(0) >= 2; }, 20000))
        << "played to " << player.currentTime() << " s";
    EXPECT_TRUE(std::is_sorted(highlighted.begin(), highlighted.end()));
    EXPECT_TRUE(highlighted.contains(1));
    player.pause();
}

// A note the stand-in seeds as the demo road's `--notes` does: opened in the window, its transcript
// tab streams the note's audio from the service, and the player bar's play button plays it through
// the test sound server.
TEST_F(RoadNotePages, ASeededNoteOpensWithItsAudioAndPlaysFromTheBar) {
    workspace_.seedNotes(*service_, kUserID, 2);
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
    MeetingNotesViewModel& notes = view->notesModel();
    QString noteID;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const MeetingNoteItem& item : notes.notes()) {
                if (item.workspaceID == QStringLiteral("note-1")) {
                    noteID = item.id();
                }
            }
            return !noteID.isEmpty();
        },
        60000))
        << "the window's sync lists the seeded notes";

    view->openNote(noteID, false);
    ASSERT_TRUE(spinUntil([&] { return view->detailPage() == MeetingNotesDetailPage::Kind::note; }, 30000));
    ASSERT_TRUE(notes.selectedDetail().has_value());
    EXPECT_TRUE(notes.selectedDetail()->hasRemoteAudio) << "the note's detail names where its audio streams";
    notes.setSelectedTab(MeetingNoteDetailTab::Transcript);
    TranscriptAudioPlayerView* bar = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (auto* candidate : view->findChildren<TranscriptAudioPlayerView*>()) {
                if (candidate->isVisible()) {
                    bar = candidate;
                }
            }
            return bar != nullptr && bar->playButton()->isEnabled();
        },
        30000))
        << "the player bar can play";
    MeetingNoteAudioPlayer& player = view->audioPlayer();
    ASSERT_TRUE(player.isAudioAvailable()) << player.errorMessage().value_or(QString()).toStdString();
    EXPECT_GT(player.duration(), 0.0);

    // The seeded audio is a short silence under a note of half an hour: the position moving on is
    // the proof that the stream plays.
    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    ASSERT_TRUE(
        spinUntil([&] { return player.currentTime() > 0.25 || player.errorMessage().has_value(); }, 30000))
        << "still at " << player.currentTime() << " s";
    EXPECT_FALSE(player.errorMessage().has_value());
}

} // namespace
} // namespace corvel
