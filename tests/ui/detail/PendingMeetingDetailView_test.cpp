/*
 * Checks what the detail page of a pending meeting shows and offers for a given meeting state,
 * live transcript state and time. A test fills a PendingMeeting and, where it matters, the rig's
 * live model, opens the page through PageRig, then reads its widgets or feeds a changed meeting
 * back with setMeeting. The page reaches its owner through callbacks, which the rig turns into
 * counters. Time passes by advancing the rig's clock, so waits of many minutes cost no real time.
 */
#include "ui/detail/PendingMeetingDetailView.h"

#include "foundation/LocalizationSupport.h"
#include "transcription/RecordingTranscriptModel.h"
#include "ui/design/CorvelButton.h"
#include "ui/detail/EmptyStateCard.h"
#include "ui/detail/TranscriptAudioPlayerView.h"
#include "ui/detail/TranscriptContentView.h"
#include "ui/detail/TranscriptSearchBar.h"
#include "ui/shared/PendingMeetingStateBadge.h"
#include "ui/shared/SilenceWarningBanner.h"

#include "NotePagesRig.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using notepages::NotePagesRig;
using LiveKind = RecordingTranscriptModel::State::Kind;

// The id is random, so two calls give two different meetings. To update a meeting, a test must
// change its own copy and pass that to setMeeting. The audio path names no existing file; the
// playback test puts a real one in its place.
PendingMeeting pendingMeeting(PendingMeetingState state) {
    PendingMeeting meeting;
    meeting.id = QUuid::createUuid();
    meeting.title = QStringLiteral("Design review");
    meeting.state = state;
    meeting.sessionAudioURL = QUrl::fromLocalFile(QStringLiteral("/nonexistent/recording.wav"));
    return meeting;
}

// Keeps the two forms in step: the transcript holds the words of the turns, one line per turn.
PendingMeetingTranscript liveText(int turns) {
    PendingMeetingTranscript content;
    content.speakerTurns = NotePagesRig::minuteTurns(turns);
    for (const SpeakerTurn& turn : content.speakerTurns) {
        content.transcript += turn.text + QLatin1Char('\n');
    }
    return content;
}

RecordingTranscriptModel::State liveState(LiveKind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. The return after the switch covers values outside the enumerators.
    switch (kind) {
    case LiveKind::failed:
        return RecordingTranscriptModel::State::failed(QStringLiteral("socket closed"));
    case LiveKind::idle:
        return RecordingTranscriptModel::State::idle();
    case LiveKind::connecting:
        return RecordingTranscriptModel::State::connecting();
    case LiveKind::reconnecting:
        return RecordingTranscriptModel::State::reconnecting();
    case LiveKind::streaming:
        return RecordingTranscriptModel::State::streaming();
    }
    return RecordingTranscriptModel::State::idle();
}

// The callbacks handed to the page capture this, so a PageRig must outlive the page it opened. The
// tests declare the rig first, and locals are destroyed in reverse order.
struct PageRig : NotePagesRig {
    // An empty std::function stands for an action the owner does not offer. Retry and dismiss are
    // passed in any case, so a missing button for them comes from the meeting's state.
    std::unique_ptr<PendingMeetingDetailView> open(const PendingMeeting& meeting, bool stop = true,
                                                   bool silence = false) {
        auto page = std::make_unique<PendingMeetingDetailView>(
            meeting, true, live, stop ? std::function<void()>([this] { ++stops; }) : std::function<void()>(),
            [this] { ++retries; }, [this] { ++dismissals; },
            silence ? std::function<void()>([this] { ++silenceDismissals; }) : std::function<void()>(),
            environment,
            AudioExport::Prompts{[this](const QString& name, const QString&) {
                                     // Notes the proposed name and returns no value, so a test can
                                     // check the name without a dialog.
                                     suggestedNames.append(name);
                                     return std::optional<QString>();
                                 },
                                 [](const QString&) {}});
        page->resize(900, 700);
        // A Qt child reports isVisible only while its ancestors are shown too, so the visibility
        // checks need a shown page.
        page->show();
        return page;
    }

    RecordingTranscriptModel live;
    int stops = 0;
    int retries = 0;
    int dismissals = 0;
    int silenceDismissals = 0;
    QStringList suggestedNames;
};

TEST(PendingMeetingDetailViewTest, TheHeaderOffersWhatTheMeetingsStateAllows) {
    struct Row {
        const char* name;
        PendingMeetingState state;
        std::optional<PendingMeetingFailureRecovery> recovery;
        bool fromService;
        LiveKind live;
        bool badge;
        QString notice;
        bool stop, retry, dismiss;
    };
    using S = PendingMeetingState;
    using R = PendingMeetingFailureRecovery;
    // Neighbouring rows differ in one input to show what decides. A meeting awaiting its note can
    // be dismissed when it carries a serverClientID and not otherwise; a failed one follows its
    // failureRecovery, and an empty recovery leaves it without a button.
    const Row rows[] = {
        {"recording, live failed",
         S::recording,
         {},
         false,
         LiveKind::failed,
         false,
         QStringLiteral("Live transcript interrupted"),
         true,
         false,
         false},
        {"recording, reconnecting",
         S::recording,
         {},
         false,
         LiveKind::reconnecting,
         false,
         QStringLiteral("<reconnecting>"),
         true,
         false,
         false},
        {"recording, streaming", S::recording, {}, false, LiveKind::streaming, false, {}, true, false, false},
        {"failed, retry save", S::failed, R::retrySave, false, LiveKind::idle, true, {}, false, true, false},
        {"failed, dismiss only", S::failed, R::dismiss, false, LiveKind::idle, true, {}, false, false, true},
        {"failed, nothing to offer", S::failed, {}, false, LiveKind::idle, true, {}, false, false, false},
        {"recovering", S::recovering, {}, false, LiveKind::idle, true, {}, false, false, true},
        {"awaiting, the service's",
         S::awaitingServerNote,
         {},
         true,
         LiveKind::idle,
         true,
         {},
         false,
         false,
         true},
        {"awaiting, here", S::awaitingServerNote, {}, false, LiveKind::idle, true, {}, false, false, false},
        {"elsewhere, the service's",
         S::recordingElsewhere,
         {},
         true,
         LiveKind::idle,
         true,
         {},
         false,
         false,
         true},
        {"elsewhere", S::recordingElsewhere, {}, false, LiveKind::idle, true, {}, false, false, false},
    };
    for (const Row& row : rows) {
        PageRig rig;
        rig.live.setState(liveState(row.live));
        PendingMeeting meeting = pendingMeeting(row.state);
        meeting.failureRecovery = row.recovery;
        if (row.fromService) {
            meeting.serverClientID = QUuid::createUuid();
        }
        auto page = rig.open(meeting);
        EXPECT_EQ(page->stateBadge() != nullptr, row.badge) << row.name;
        QString notice = row.notice;
        // The marker stands for a text that needs the rig's defaults, and the rig does not exist
        // yet when the table is built.
        if (notice == QStringLiteral("<reconnecting>")) {
            notice = LocalizationSupport::localizedString(QStringLiteral("live_transcript_reconnecting"),
                                                          rig.defaults);
        }
        EXPECT_EQ(page->liveNotice() != nullptr ? page->liveNotice()->text() : QString(), notice) << row.name;
        EXPECT_EQ(page->stopButton() != nullptr, row.stop) << row.name;
        EXPECT_EQ(page->retryButton() != nullptr, row.retry) << row.name;
        EXPECT_EQ(page->dismissButton() != nullptr, row.dismiss) << row.name;
        // Clicking what is offered shows that the button is wired. For "failed, retry save" the
        // counters add up to 0 + 1 + 0 = 1; for a row without buttons the sum stays 0.
        for (CorvelButton* button : {page->stopButton(), page->retryButton(), page->dismissButton()}) {
            if (button != nullptr) {
                button->click();
            }
        }
        EXPECT_EQ(rig.stops + rig.retries + rig.dismissals, int(row.stop) + int(row.retry) + int(row.dismiss))
            << row.name;
    }
}

TEST(PendingMeetingDetailViewTest, ThePlaceholderSaysWhyThereIsNoTranscriptYet) {
    struct Row {
        const char* name;
        PendingMeetingState state;
        LiveKind live;
        bool noSpeech;
        std::optional<QString> error;
        const char* titleKey;
        QString subtitle; // a key, or the text itself when it starts with '='
        bool silenceBanner;
    };
    using S = PendingMeetingState;
    const Row rows[] = {
        {"connecting",
         S::recording,
         LiveKind::connecting,
         false,
         {},
         "pending_meeting_transcript_connecting_title",
         QStringLiteral("pending_meeting_transcript_connecting_hint"),
         false},
        {"waiting for speech",
         S::recording,
         LiveKind::streaming,
         false,
         {},
         "pending_meeting_transcript_panel_recording",
         {},
         true},
        {"recovering",
         S::recovering,
         LiveKind::idle,
         false,
         {},
         "recording_recovering_title",
         QStringLiteral("recording_recovering"),
         false},
        {"failed, no speech", S::failed, LiveKind::idle, true, QStringLiteral("Nothing was said."),
         "pending_meeting_no_speech_title", QStringLiteral("=Nothing was said."), false},
        {"failed",
         S::failed,
         LiveKind::idle,
         false,
         {},
         "pending_meeting_transcript_panel_failed",
         QStringLiteral("pending_meeting_transcript_waiting_failed"),
         false},
    };
    for (const Row& row : rows) {
        PageRig rig;
        rig.live.setState(liveState(row.live));
        PendingMeeting meeting = pendingMeeting(row.state);
        meeting.isNoSpeech = row.noSpeech;
        meeting.errorMessage = row.error;
        // The silence callback is passed for every row, so where the banner is absent the meeting
        // and live state decide that, not a missing callback.
        auto page = rig.open(meeting, true, true);
        const auto text = [&rig](const QString& key) {
            return LocalizationSupport::localizedString(key, rig.defaults);
        };
        EXPECT_TRUE(page->placeholder()->isVisible()) << row.name;
        EXPECT_EQ(page->placeholder()->titleLabel()->text(), text(QString::fromLatin1(row.titleKey)))
            << row.name;
        // An empty subtitle leaves the label unchecked. A leading '=' marks literal text:
        // "=Nothing was said." is compared as "Nothing was said.", the meeting's own errorMessage.
        // Other values are looked up as keys.
        if (!row.subtitle.isEmpty()) {
            EXPECT_EQ(page->placeholder()->subtitleLabel()->text(),
                      row.subtitle.startsWith(QLatin1Char('=')) ? row.subtitle.mid(1) : text(row.subtitle))
                << row.name;
        }
        EXPECT_EQ(page->silenceBanner()->isVisible(), row.silenceBanner) << row.name;
        EXPECT_FALSE(page->searchRow()->isVisible()) << row.name;

        // The first words replace the placeholder and the banner with the search row and the transcript.
        meeting.transcriptContent = liveText(2);
        meeting.transcriptVersion = 1;
        page->setMeeting(meeting);
        EXPECT_FALSE(page->placeholder()->isVisible()) << row.name;
        EXPECT_FALSE(page->silenceBanner()->isVisible()) << row.name;
        EXPECT_TRUE(page->searchRow()->isVisible()) << row.name;
        EXPECT_TRUE(page->content()->isVisible()) << row.name;
        EXPECT_EQ(page->content()->inputs().autoScrollToBottom, row.state == S::recording) << row.name;
        // With the placeholder gone, the explanation has to appear in the state line: for the
        // recovering row and the failed row with an errorMessage, but not for the failed row
        // without one or the two recording rows.
        EXPECT_EQ(page->stateLine()->isVisible(),
                  row.state == S::recovering || (row.state == S::failed && row.error))
            << row.name;
    }
}

TEST(PendingMeetingDetailViewTest, AFailedRecordingHereIsPlayedAndSavedAndUnloadedOnHide) {
    PageRig rig;
    PendingMeeting meeting = pendingMeeting(PendingMeetingState::failed);
    meeting.failureRecovery = PendingMeetingFailureRecovery::dismiss;
    // Playback here rests on several conditions together: a failed meeting with the dismiss
    // recovery, no serverClientID, and an audio file that exists. The variants at the end each
    // take one away.
    meeting.sessionAudioURL = QUrl::fromLocalFile(rig.audioFile());
    meeting.transcriptContent = liveText(6);
    meeting.transcriptVersion = 3;
    auto page = rig.open(meeting);
    ASSERT_TRUE(page->showsLocalPlayback());
    EXPECT_TRUE(page->playerRow()->isVisible());
    ASSERT_TRUE(page->audioPlayer().isAudioAvailable());
    ASSERT_TRUE(static_cast<bool>(page->content()->inputs().onSeekToTime));
    // The seek must reach the engine unchanged and mark the turn spoken then. With one turn a
    // minute, 130 s lies between 120 and 180, which is index 2 counted from 0.
    page->content()->inputs().onSeekToTime(130);
    EXPECT_DOUBLE_EQ(rig.lastEngine->seeks.last(), 130.0);
    EXPECT_EQ(page->content()->inputs().activeTurnIndex, 2);

    page->playerBar()->saveButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.suggestedNames.size(), 1);
    EXPECT_TRUE(rig.suggestedNames.first().startsWith(QStringLiteral("Design review")));

    page->audioPlayer().togglePlayback();
    EXPECT_TRUE(rig.lastEngine->playing);
    test::FakeNotePlaybackEngine* const engine = rig.lastEngine;
    // Read before hiding, because hiding unloads the audio; the engine is not touched through this
    // pointer afterwards.
    const bool wasPlaying = engine->playing;
    page->hide();
    EXPECT_TRUE(wasPlaying);
    EXPECT_FALSE(page->audioPlayer().isAudioAvailable()) << "hiding pauses, then loads none";
    EXPECT_FALSE(page->audioPlayer().isPlaying());

    // Without a way to save again, without the file, or the service's: no player.
    struct Variant {
        const char* name;
        std::function<void(PendingMeeting&)> change;
    };
    // Each change works on a fresh copy of the playable meeting. Deleting the file has to stay
    // last: it alters the disk and not just the copy, so a row after it would lose the player for
    // that reason.
    const Variant variants[] = {
        {"retry save",
         [](PendingMeeting& m) { m.failureRecovery = PendingMeetingFailureRecovery::retrySave; }},
        {"the service's", [](PendingMeeting& m) { m.serverClientID = QUuid::createUuid(); }},
        {"file deleted", [](PendingMeeting& m) { QFile::remove(m.sessionAudioURL.toLocalFile()); }},
    };
    // Shown again first, otherwise playerRow would be invisible because of the hidden page,
    // whatever the variant does.
    page->show();
    for (const Variant& variant : variants) {
        PendingMeeting changed = meeting;
        variant.change(changed);
        page->setMeeting(changed);
        EXPECT_FALSE(page->playerRow()->isVisible()) << variant.name;
        EXPECT_FALSE(page->audioPlayer().isAudioAvailable()) << variant.name;
        EXPECT_FALSE(static_cast<bool>(page->content()->inputs().onSeekToTime)) << variant.name;
    }
}

TEST(PendingMeetingDetailViewTest, AnotherMeetingEmptiesTheSearchAndALiveSearchFollowsNewText) {
    PageRig rig;
    PendingMeeting meeting = pendingMeeting(PendingMeetingState::recording);
    meeting.transcriptContent = liveText(5);
    meeting.transcriptVersion = 1;
    auto page = rig.open(meeting);
    page->searchBar()->field()->setText(QStringLiteral("budget"));
    EXPECT_EQ(page->search().result.matches.size(), 1);
    EXPECT_FALSE(page->content()->inputs().autoScrollToBottom) << "an active search holds the view";
    EXPECT_EQ(rig.searchEvents(QStringLiteral("live_transcript")), 1);

    meeting.transcriptContent = liveText(11);
    meeting.transcriptVersion = 2;
    page->setMeeting(meeting);
    // New text does not update the matches at once. The refresh waits for a quiet time, which the
    // clock must pass before the count can go from 1 to 3.
    rig.clock.advance(TranscriptSearchBar::kRefreshQuietSeconds);
    EXPECT_EQ(page->search().result.matches.size(), 3);

    // The new id makes this another meeting, although its text equals the first five turns from
    // before. The search must return to its default state instead of running again on the new
    // transcript.
    PendingMeeting other = pendingMeeting(PendingMeetingState::recording);
    other.transcriptContent = liveText(5);
    page->setMeeting(other);
    EXPECT_EQ(page->search(), TranscriptSearchState{});
    EXPECT_TRUE(page->content()->inputs().autoScrollToBottom);
}

TEST(PendingMeetingDetailViewTest, TheWaitHintAndTheSlowProcessingOfferComeOnTheirTicks) {
    PageRig rig;
    PendingMeeting meeting = pendingMeeting(PendingMeetingState::awaitingServerNote);
    meeting.awaitingServerNoteSince = rig.clock.now();
    auto page = rig.open(meeting);
    rig.clock.advance(299);
    EXPECT_FALSE(page->awaitingHint()->isVisible());
    rig.clock.advance(1); // the tick at 300 s
    EXPECT_TRUE(page->awaitingHint()->isVisible());
    EXPECT_EQ(page->awaitingHint()->text(), meeting.awaitingHint(rig.clock.now(), false, rig.defaults));

    // 300 s have passed, and 2700 - 300 - 1 = 2399 more make 2699, one second short of 45 minutes.
    // The 60 s after that reach 2759, so a minute tick falls at or after 2700 on the way.
    rig.clock.advance(2700 - 300 - 1);
    EXPECT_EQ(page->slowProcessingRow(), nullptr);
    rig.clock.advance(60); // the first 60 s tick at or after 45 minutes
    ASSERT_NE(page->slowProcessingRow(), nullptr);
    ASSERT_NE(page->slowDismissButton(), nullptr);
    page->slowDismissButton()->click();
    EXPECT_EQ(rig.dismissals, 1);

    page->hide();
    EXPECT_EQ(rig.clock.sleeperCount(), 0) << "no timer runs while the page is hidden";
}

} // namespace
} // namespace corvel

namespace corvel {
namespace {

TEST(PendingMeetingDetailViewTest, APageClosedWhileItsTimersAndSearchWaitIsLeftAlone) {
    PageRig rig;
    PendingMeeting meeting = pendingMeeting(PendingMeetingState::awaitingServerNote);
    meeting.awaitingServerNoteSince = rig.clock.now();
    meeting.transcriptContent = liveText(3);
    auto page = rig.open(meeting);
    page->searchBar()->field()->setText(QStringLiteral("budget"));
    // A raised version during an active search calls for a refresh, which waits beside the page's
    // timers. Several waits must be pending here, or closing the page would prove little.
    meeting.transcriptVersion = 5;
    page->setMeeting(meeting);
    EXPECT_GE(rig.clock.sleeperCount(), 3);
    page.reset();
    // An hour is longer than the waits in use, among them the 300 s for the hint. One that still
    // resumed on the page would touch a destroyed object.
    rig.clock.advance(3600);
    EXPECT_EQ(rig.clock.sleeperCount(), 0);
}

} // namespace
} // namespace corvel
