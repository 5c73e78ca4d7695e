/*
 * Shows a meeting that has no finished note yet, deriving its rows from a copy of the meeting, the
 * transcript status and the clock. Host changes, status changes and showing the page lead to
 * refresh(), which rebuilds the header if its key differs and then updates the rows and the
 * transcript. Player and search signals take the shorter way to refreshContent(). Two timed loops
 * cover what changes with the clock alone: the wait hint and the slow-processing offer. Showing
 * the page loads the player and starts the loops; hiding it unloads the player and cancels them.
 */
#include "ui/detail/PendingMeetingDetailView.h"

#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/TaskHandle.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "notes/MeetingNotePlaybackHighlighter.h"
#include "transcription/RecordingTranscriptModel.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/detail/EmptyStateCard.h"
#include "ui/detail/TranscriptAudioPlayerView.h"
#include "ui/detail/TranscriptContentView.h"
#include "ui/detail/TranscriptSearchBar.h"
#include "ui/shared/MeetingNotesReadingColumn.h"
#include "ui/shared/PendingMeetingLiveTranscriptPresentation.h"
#include "ui/shared/PendingMeetingStateBadge.h"
#include "ui/shared/PendingMeetingStatusPresentation.h"
#include "ui/shared/SilenceWarningBanner.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoroCore>

namespace corvel {

namespace {

QWidget* column(QWidget* content, QWidget* parent) {
    return MeetingNotesReadingColumn::readingColumn(content, parent);
}

} // namespace

// Builds the fixed widgets once and fills them through refresh() at the end, when the pointers
// refresh() uses are all set. The environment's clock and defaults are dereferenced here, so
// neither may be null. The player starts without a source; showEvent() loads it.
PendingMeetingDetailView::PendingMeetingDetailView(
    const PendingMeeting& meeting, bool hasAIEnhancement, RecordingTranscriptModel& transcriptStatus,
    std::function<void()> onStopMeeting, std::function<void()> onRetrySave, std::function<void()> onDismiss,
    std::function<void()> onDismissSilenceWarning, const MeetingNoteDetailEnvironment& environment,
    std::optional<AudioExport::Prompts> savePrompts, QWidget* parent)
    : QWidget(parent)
    , meeting_(meeting)
    , hasAIEnhancement_(hasAIEnhancement)
    , transcriptStatus_(&transcriptStatus)
    , actions_{std::move(onStopMeeting), std::move(onRetrySave), std::move(onDismiss),
               std::move(onDismissSilenceWarning)}
    , environment_(environment)
    , savePrompts_(savePrompts ? std::move(*savePrompts) : AudioExport::Prompts::dialogs(this))
    , headerTick_(environment.clock->now())
    , player_(new MeetingNoteAudioPlayer(*environment.defaults, *environment.clock,
                                         environment.localPlaybackEngines, this)) {
    const UserDefaults& defaults = *environment.defaults;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 14, 0, 14);
    page->setSpacing(12);

    // This host and its layout stay for the life of the page; rebuildHeader() replaces only the
    // widgets inside, so the header keeps its place at the top.
    headerHost_ = new QWidget;
    auto* headerColumn = new QVBoxLayout(headerHost_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    page->addWidget(column(headerHost_, this));

    silenceBanner_ = new SilenceWarningBanner(defaults);
    connect(silenceBanner_, &SilenceWarningBanner::dismissRequested, this, [this] {
        // Looked up at the moment of the signal, because setActions() can replace or remove the
        // callback after this connection is made.
        if (actions_.onDismissSilenceWarning) {
            actions_.onDismissSilenceWarning();
        }
    });
    // The row, not the banner, is the page layout's item. Visibility is switched on rows
    // throughout, so that a hidden part takes neither height nor spacing.
    silenceRow_ = column(silenceBanner_, this);
    page->addWidget(silenceRow_);

    stateLine_ = corvelLabel(QString(), CorvelTextRole::meta, nullptr, {.wrap = true});
    stateRow_ = column(stateLine_, this);
    page->addWidget(stateRow_);
    hintLine_ = corvelLabel(QString(), CorvelTextRole::footnote, nullptr, {.wrap = true});
    hintRow_ = column(hintLine_, this);
    page->addWidget(hintRow_);

    auto* searchHolder = new QWidget;
    auto* searchLine = new QHBoxLayout(searchHolder);
    searchLine->setContentsMargins(0, 0, 0, 0);
    searchLine->setSpacing(8);
    searchLine->addStretch(1);
    // The bar is given a function for its segments rather than a list, so it reads whatever
    // meeting_ holds when it asks. The fold cache is a member and so lasts from one request to the
    // next.
    searchBar_ = new TranscriptSearchBar(
        search_, meeting_.transcriptVersion, AppTelemetrySearchScope::liveTranscript,
        [this] {
            // The live turns are shared with the meeting, not copied.
            if (!meeting_.transcriptContent) {
                return QList<TranscriptSearchSegment>{};
            }
            return TranscriptSearchSegments::make(meeting_.transcriptContent->transcript,
                                                  meeting_.transcriptContent->speakerTurns, &foldCache_);
        },
        *environment.clock, defaults, searchHolder);
    searchLine->addWidget(searchBar_);
    searchRow_ = column(searchHolder, this);
    page->addWidget(searchRow_);

    content_ = new TranscriptContentView({}, defaults, environment.reduceMotion, this);
    // The transcript and the placeholder both have stretch 1, but refreshContent() shows just one
    // of them, and that one takes the spare height.
    page->addWidget(content_, 1);
    placeholder_ = new EmptyStateCard(QString(), QString(), QStringLiteral("text.bubble"));
    auto* placeholderHolder = new QWidget;
    auto* placeholderColumn = new QVBoxLayout(placeholderHolder);
    placeholderColumn->setContentsMargins(0, 4, 0, 4);
    placeholderColumn->addWidget(placeholder_);
    placeholderColumn->addStretch(1);
    placeholderRow_ = column(placeholderHolder, this);
    page->addWidget(placeholderRow_, 1);

    playerBar_ = new TranscriptAudioPlayerView(
        *player_,
        [this] {
            // Path and title are read when the save is requested, so they belong to the meeting
            // shown at that time.
            const QString source = meeting_.sessionAudioURL.toLocalFile();
            const QString title = meeting_.title;
            // Not owned: the environment's defaults outlive every window and its work.
            const std::shared_ptr<const UserDefaults> shared(environment_.defaults,
                                                             [](const UserDefaults*) {});
            QCoro::connect(AudioExport::saveCopy(source, title, savePrompts_, shared), this, [] {});
        },
        defaults);
    playerRow_ = column(playerBar_, this);
    page->addWidget(playerRow_);

    // The bar's state is copied into search_, which is what refreshContent() hands to the
    // transcript view; the other rows do not depend on the search.
    connect(searchBar_, &TranscriptSearchBar::stateChanged, this,
            [this](const TranscriptSearchState& search) {
                search_ = search;
                refreshContent();
            });
    connect(transcriptStatus_, &RecordingTranscriptModel::stateChanged, this,
            &PendingMeetingDetailView::refresh);
    // Finds the speaker turn at the playback position. Without local playback, available audio or
    // a transcript the result stays empty, which clears the highlight.
    const auto playerPublished = [this] {
        std::optional<qsizetype> active;
        if (showsLocalPlayback_ && player_->isAudioAvailable() && meeting_.transcriptContent) {
            active = MeetingNotePlaybackHighlighter::activeSpeakerTurnIndex(
                meeting_.transcriptContent->speakerTurns, player_->currentTime());
        }
        // The position changes far more often than the turn, so the content is refreshed only when
        // the index differs. For indexes 2, 2, 2, 3 after an empty start, that is two refreshes
        // and not four.
        if (active != activeTurn_) {
            activeTurn_ = active;
            refreshContent();
        }
    };
    connect(player_, &MeetingNoteAudioPlayer::currentTimeChanged, this, playerPublished);
    // Availability also decides whether turns can be clicked to seek, so the content is refreshed
    // even when the active turn stayed the same.
    connect(player_, &MeetingNoteAudioPlayer::isAudioAvailableChanged, this, [this, playerPublished] {
        playerPublished();
        refreshContent();
    });
    // Must come before refresh(), which reads the stored flag for the player row and for seeking.
    showsLocalPlayback_ = computeShowsLocalPlayback();
    refresh();
}

PendingMeetingDetailView::~PendingMeetingDetailView() {
    // Ends both timed loops; a loop that wakes later also finds its guarded pointer to the page
    // empty.
    ticks_.cancel();
}

QString PendingMeetingDetailView::text(const char* key) const {
    return text(QString::fromLatin1(key));
}

QString PendingMeetingDetailView::text(const QString& key) const {
    return LocalizationSupport::localizedString(key, *environment_.defaults);
}

// Local playback needs a failed meeting without a serverClientID whose recovery is dismiss and
// whose audio is an existing local file. The last test looks at the disk, so the answer can change
// while the meeting does not. It is therefore stored in showsLocalPlayback_ and computed again in
// setMeeting() and showEvent().
bool PendingMeetingDetailView::computeShowsLocalPlayback() const {
    return !meeting_.serverClientID && meeting_.state == PendingMeetingState::failed &&
           meeting_.failureRecovery == PendingMeetingFailureRecovery::dismiss &&
           meeting_.sessionAudioURL.isLocalFile() &&
           QFileInfo(meeting_.sessionAudioURL.toLocalFile()).isFile();
}

// Relies on showsLocalPlayback_ being up to date. Passing no path unloads whatever the player
// held.
void PendingMeetingDetailView::syncPlaybackSource() {
    player_->load(showsLocalPlayback_ ? std::optional<QString>(meeting_.sessionAudioURL.toLocalFile())
                                      : std::nullopt);
}

void PendingMeetingDetailView::setMeeting(const PendingMeeting& meeting) {
    // Compared before the assignment below, which overwrites the old id.
    const bool otherMeeting = meeting.id != meeting_.id;
    meeting_ = meeting;
    // The stored flag is still the old one here, so the two can be compared to see whether the
    // player appears or goes away.
    const bool shows = computeShowsLocalPlayback();
    const bool playbackChanged = shows != showsLocalPlayback_;
    showsLocalPlayback_ = shows;
    if (otherMeeting) {
        // Done after meeting_ is replaced, so if the bar asks for segments it gets those of the
        // new meeting. An update of the same meeting keeps the user's search.
        search_ = TranscriptSearchState{};
        searchBar_->setState(search_);
    }
    searchBar_->setContentVersion(meeting_.transcriptVersion);
    // An ordinary update of the same meeting leaves the player alone, so playback is not
    // restarted. A hidden page loads nothing here, because showEvent() does it when the page
    // appears.
    if (isVisible() && (otherMeeting || playbackChanged)) {
        syncPlaybackSource();
    }
    refresh();
}

void PendingMeetingDetailView::setActions(Actions actions) {
    actions_ = std::move(actions);
    refresh();
}

// The live presentation has the first say; the meeting's state decides only when there is none.
// transcriptSubtitle() follows the same order, so that both lines of the placeholder describe the
// same situation.
QString PendingMeetingDetailView::transcriptTitle() const {
    if (const auto live =
            PendingMeetingLiveTranscriptPresentation::of(meeting_, transcriptStatus_->state())) {
        return PendingMeetingLiveTranscriptPresentation::title(*live, *environment_.defaults);
    }
    switch (meeting_.state) {
    case PendingMeetingState::recording:
        return text("pending_meeting_transcript_panel_recording");
    case PendingMeetingState::recordingElsewhere:
    case PendingMeetingState::recovering:
        return PendingMeetingStatusPresentation::stateTitle(meeting_.state, *environment_.defaults);
    case PendingMeetingState::awaitingServerNote:
        return text("pending_meeting_awaiting_title");
    case PendingMeetingState::failed:
        // A failure because nobody spoke has its own title, so it does not read like a technical
        // error.
        return text(meeting_.isNoSpeech ? "pending_meeting_no_speech_title"
                                        : "pending_meeting_transcript_panel_failed");
    }
    return {};
}

QString PendingMeetingDetailView::transcriptSubtitle() const {
    if (const auto live =
            PendingMeetingLiveTranscriptPresentation::of(meeting_, transcriptStatus_->state())) {
        return PendingMeetingLiveTranscriptPresentation::subtitle(*live, *environment_.defaults);
    }
    switch (meeting_.state) {
    case PendingMeetingState::recording:
        return text("pending_meeting_transcript_waiting_recording");
    case PendingMeetingState::recordingElsewhere:
        return text("recording_another_device");
    case PendingMeetingState::recovering:
        return text("recording_recovering");
    case PendingMeetingState::awaitingServerNote:
        // This text depends on the current time, unlike the other branches, which depend on the
        // meeting and the language.
        return meeting_.awaitingHint(environment_.clock->now(), false, *environment_.defaults);
    case PendingMeetingState::failed:
        // The meeting's own error message wins; the general text stands in only when it has none.
        return meeting_.errorMessage.value_or(text("pending_meeting_transcript_waiting_failed"));
    }
    return {};
}

// Brings every part in line with meeting_, the status, the actions and the playback flag. It can
// be called at any time after construction, also while hidden.
void PendingMeetingDetailView::refresh() {
    // The header is rebuilt only when something it shows changed, not for each transcript update.
    const QString key =
        QStringList{
            meeting_.title,
            QString::number(static_cast<int>(meeting_.state)),
            QString::number(meeting_.failureRecovery ? static_cast<int>(*meeting_.failureRecovery) : -1),
            meeting_.serverClientID ? meeting_.serverClientID->toString() : QString(),
            meeting_.awaitingServerNoteSince ? meeting_.awaitingServerNoteSince->toString(Qt::ISODateWithMs)
                                             : QString(),
            QString::number(static_cast<int>(transcriptStatus_->state().kind)),
            QString::number(int(bool(actions_.onStopMeeting)) * 4 + int(bool(actions_.onRetrySave)) * 2 +
                            int(bool(actions_.onDismiss))),
            meeting_.isNoSpeech ? QStringLiteral("1") : QStringLiteral("0")}
            .join(QLatin1Char('|'));
    // The key joins the values the header is built from. The actions become one number, with stop
    // as 4, retry as 2 and dismiss as 1, so stop and dismiss together give 5. A value newly used
    // in rebuildHeader() must be added to the key, or its change will not show. The clock is not
    // part of it, which is why the header tick calls rebuildHeader() directly.
    if (key != headerKey_) {
        headerKey_ = key;
        rebuildHeader();
    }
    const auto live = PendingMeetingLiveTranscriptPresentation::of(meeting_, transcriptStatus_->state());
    // An empty live value equals no case, so the row is then hidden. The waiting case alone is not
    // enough: the host must also supply the dismiss action.
    silenceRow_->setVisible(live == PendingMeetingLiveTranscriptPresentation::Case::waiting &&
                            static_cast<bool>(actions_.onDismissSilenceWarning));
    const bool hasText = meeting_.transcriptContent.has_value();
    std::optional<QString> stateLine;
    // The state line is used only beside a transcript. Without one the placeholder already carries
    // the same words, as its title when recovering and as its subtitle when failed.
    if (meeting_.state == PendingMeetingState::recovering && hasText) {
        stateLine = text("recording_recovering");
    } else if (meeting_.state == PendingMeetingState::failed && meeting_.errorMessage && hasText) {
        stateLine = meeting_.errorMessage;
    }
    stateRow_->setVisible(stateLine.has_value());
    stateLine_->setText(stateLine.value_or(QString()));
    refreshHint();
    searchRow_->setVisible(hasText);
    playerRow_->setVisible(showsLocalPlayback_);
    refreshContent();
}

// Kept apart from refresh() so the 30-second loop can update the hint without touching the
// transcript. One reading of the clock serves both the test and the text, so they cannot disagree.
void PendingMeetingDetailView::refreshHint() {
    const QDateTime now = environment_.clock->now();
    const bool shows =
        meeting_.state == PendingMeetingState::awaitingServerNote && meeting_.isWaitingLong(now);
    hintRow_->setVisible(shows);
    hintLine_->setText(shows ? meeting_.awaitingHint(now, false, *environment_.defaults) : QString());
}

// Shows either the transcript or the placeholder, never both. Without a transcript it stops after
// setting the placeholder's texts, so the dereference below has a value.
void PendingMeetingDetailView::refreshContent() {
    const bool hasText = meeting_.transcriptContent.has_value();
    content_->setVisible(hasText);
    placeholderRow_->setVisible(!hasText);
    if (!hasText) {
        placeholder_->setTexts(transcriptTitle(), transcriptSubtitle());
        return;
    }
    const PendingMeetingTranscript& live = *meeting_.transcriptContent;
    // Both are needed: the page may offer the player while its audio has not become available.
    const bool seekable = showsLocalPlayback_ && player_->isAudioAvailable();
    TranscriptContentView::Inputs inputs;
    inputs.transcript = live.transcript;
    inputs.speakerTurns = live.speakerTurns;
    inputs.errorNote = live.errorNote;
    // The stored index may remain from earlier playback, so it is passed on only while the player
    // can be used.
    inputs.activeTurnIndex = seekable ? activeTurn_ : std::nullopt;
    inputs.searchResult = search_.result;
    inputs.selectedSearchMatch = search_.result.selectedMatch(search_.selectedMatchID);
    // Following new text stops as soon as a query is entered, so that the view does not scroll
    // away from the match being read.
    inputs.autoScrollToBottom =
        meeting_.state == PendingMeetingState::recording && search_.result.query.isEmpty();
    // Left unset otherwise, so the view gets no seek function when there is nothing to seek in.
    if (seekable) {
        MeetingNoteAudioPlayer* const player = player_;
        inputs.onSeekToTime = [player](double time) { player->seek(time); };
    }
    content_->setInputs(inputs);
}

// Replaces the whole header and the slow-processing row rather than editing them. The cast holds
// because the constructor gives the host a QVBoxLayout.
void PendingMeetingDetailView::rebuildHeader() {
    auto* headerColumn = static_cast<QVBoxLayout*>(headerHost_->layout());
    for (QWidget* old : {header_, slowRow_}) {
        if (old != nullptr) {
            headerColumn->removeWidget(old);
            // Deletion is deferred because this can run inside a click on one of these buttons,
            // when its action makes the host change the meeting. The old widget lives until
            // control returns to the event loop, so it is hidden to keep it from showing along
            // with its replacement.
            old->deleteLater();
            old->hide();
        }
    }
    // These pointers lead into the discarded widgets. Clearing them all first means that an
    // accessor returns null for a part that is not built again below.
    header_ = nullptr;
    slowRow_ = nullptr;
    badge_ = nullptr;
    liveNotice_ = nullptr;
    stopButton_ = retryButton_ = dismissButton_ = slowDismissButton_ = nullptr;

    const PendingMeetingState state = meeting_.state;
    const RecordingTranscriptModel::State::Kind live = transcriptStatus_->state().kind;
    header_ = new QWidget(headerHost_);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* title = new QLabel(meeting_.title, header_);
    // Plain text keeps a title containing tags from being rendered as rich text, which QLabel
    // would otherwise detect by itself.
    title->setTextFormat(Qt::PlainText);
    title->setFont(CorvelTypography::display(20, QFont::Bold));
    ThemeColorBinding::bind(title, {{QPalette::WindowText, CorvelTheme::Role::text}});
    // Ignoring the width hint keeps a long title from widening the page; it gets the space the
    // other items leave, down to 60 pixels. The tooltip holds the full title when it is cut.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(60);
    title->setToolTip(meeting_.title);
    row->addWidget(title, 1);
    if (state != PendingMeetingState::recording) {
        badge_ = new PendingMeetingStateBadge(
            PendingMeetingStatusPresentation::of(meeting_, *environment_.defaults), true, header_);
        row->addWidget(badge_);
    }
    // The notice belongs to a recording in progress; in other states the badge describes the
    // meeting instead.
    if (state == PendingMeetingState::recording &&
        (live == RecordingTranscriptModel::State::Kind::failed ||
         live == RecordingTranscriptModel::State::Kind::reconnecting)) {
        const bool failed = live == RecordingTranscriptModel::State::Kind::failed;
        auto* notice = new QWidget(header_);
        auto* noticeRow = new QHBoxLayout(notice);
        noticeRow->setContentsMargins(0, 0, 0, 0);
        noticeRow->setSpacing(4);
        noticeRow->addWidget(new CorvelSymbolView(failed ? QStringLiteral("exclamationmark.triangle")
                                                         : QStringLiteral("arrow.triangle.2.circlepath"),
                                                  11, CorvelTheme::Role::warning, notice));
        liveNotice_ =
            new QLabel(text(failed ? "recording_live_interrupted" : "live_transcript_reconnecting"), notice);
        liveNotice_->setTextFormat(Qt::PlainText);
        liveNotice_->setFont(textRoleFont(CorvelTextRole::caption));
        ThemeColorBinding::bind(liveNotice_, {{QPalette::WindowText, CorvelTheme::Role::warning}});
        noticeRow->addWidget(liveNotice_);
        row->addWidget(notice);
    }
    row->addStretch(0);
    // Buttons are created as children of header_, so they go away with it at the next rebuild.
    const auto button = [this](const QString& label, CorvelButtonVariant variant,
                               const std::function<void()>& action) {
        auto* made = new CorvelButton(label, variant, false, header_);
        connect(made, &QAbstractButton::clicked, this, [action] { action(); });
        return made;
    };
    if (state == PendingMeetingState::recording && actions_.onStopMeeting) {
        stopButton_ = button(text("stop_meeting"), CorvelButtonVariant::danger, actions_.onStopMeeting);
        stopButton_->setToolTip(text("accessibility_stop_recording_hint"));
        row->addWidget(stopButton_);
    }
    // An empty recovery value equals neither kind, so a failed meeting without one gets no retry
    // button.
    if (state == PendingMeetingState::failed &&
        meeting_.failureRecovery == PendingMeetingFailureRecovery::retrySave && actions_.onRetrySave) {
        retryButton_ =
            button(text("retry_final_transcript"), CorvelButtonVariant::secondary, actions_.onRetrySave);
        row->addWidget(retryButton_);
    }
    // A meeting with a serverClientID can be dismissed in every state, so this button can stand
    // beside stop or retry.
    const bool offersDismiss = (state == PendingMeetingState::failed &&
                                meeting_.failureRecovery == PendingMeetingFailureRecovery::dismiss) ||
                               state == PendingMeetingState::recovering ||
                               meeting_.serverClientID.has_value();
    if (actions_.onDismiss && offersDismiss) {
        dismissButton_ = button(text("dismiss"), CorvelButtonVariant::secondary, actions_.onDismiss);
        row->addWidget(dismissButton_);
    }
    headerColumn->addWidget(header_);

    // A serverClientID rules this out because the header then already has a dismiss button. In
    // this state without one, the header has none, so the page does not show two.
    const bool watchesSlowProcessing = state == PendingMeetingState::awaitingServerNote &&
                                       !meeting_.serverClientID && meeting_.awaitingServerNoteSince &&
                                       actions_.onDismiss;
    // Measured against the stored tick, not the current time, so the row appears at the first
    // rebuild after a tick past the limit. With a start at 10:00:00, a tick at 10:44:30 gives 2670
    // seconds and no row; the next at 10:45:30 gives 2730 and shows it.
    if (watchesSlowProcessing &&
        meeting_.awaitingServerNoteSince->secsTo(headerTick_) >= kSlowProcessingSeconds) {
        slowRow_ = new QWidget(headerHost_);
        auto* slow = new QHBoxLayout(slowRow_);
        slow->setContentsMargins(0, 0, 0, 0);
        slow->setSpacing(12);
        slow->addWidget(new CorvelSymbolView(QStringLiteral("clock.badge.exclamationmark"), 11,
                                             CorvelTheme::Role::warning, slowRow_),
                        0, Qt::AlignTop);
        QLabel* message = corvelLabel(QString(), CorvelTextRole::footnote, slowRow_,
                                      {.wrap = true, .color = CorvelTheme::Role::warning});
        message->setText(text("pending_meeting_awaiting_slow"));
        slow->addWidget(message, 1);
        slowDismissButton_ = button(text("dismiss"), CorvelButtonVariant::secondary, actions_.onDismiss);
        // The helper made it a child of header_; it has to move to the row it is shown in.
        slowDismissButton_->setParent(slowRow_);
        slow->addWidget(slowDismissButton_);
        headerColumn->addWidget(slowRow_);
    }
}

// Cancels earlier loops first, so repeated show events do not leave several running. A new source
// is needed because the loops would stop at once on a token already cancelled.
void PendingMeetingDetailView::startTicks() {
    ticks_.cancel();
    ticks_ = CancellationSource();
    // The loops can still be waiting when the page is destroyed, so they hold a guarded pointer
    // and not this. The clock can be a plain pointer because it outlives the page.
    const QPointer<PendingMeetingDetailView> self(this);
    const AsyncClock* clock = environment_.clock;
    const auto loop = [self, clock](double period, bool header) {
        return [self, clock, period, header](CancellationToken token) -> QCoro::Task<void> {
            while (!token.isCancelled()) {
                co_await clock->sleep(period, token);
                PendingMeetingDetailView* const view = self.data();
                // Checked again after the wait, during which the page may have been destroyed or
                // hidden. Nothing of the page may be touched before this test.
                if (view == nullptr || token.isCancelled()) {
                    co_return;
                }
                if (header) {
                    // The tick has to move before the rebuild, which compares it with the start of
                    // the wait.
                    view->headerTick_ = clock->now();
                    view->rebuildHeader();
                } else {
                    view->refreshHint();
                }
            }
        };
    };
    // Both loops share one token, so a single cancel ends them together. Each waits a full period
    // before its first update, which is why showEvent() refreshes first.
    TaskHandle<>::start(loop(kHintTickSeconds, false), ticks_.token());
    TaskHandle<>::start(loop(kHeaderTickSeconds, true), ticks_.token());
}

// Catches up on everything that stood still while hidden. The order matters: the tick and the
// playback flag are renewed first, because the player, refresh() and rebuildHeader() read them.
void PendingMeetingDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    headerTick_ = environment_.clock->now();
    showsLocalPlayback_ = computeShowsLocalPlayback();
    syncPlaybackSource();
    refresh();
    // Called even if refresh() found the same key, since the new tick alone can make the
    // slow-processing row due.
    rebuildHeader();
    startTicks();
}

// Leaves nothing running behind a hidden page: the loops are cancelled and the player is paused
// and emptied. The next showEvent() loads the audio again, so the player does not keep its source
// across a hide.
void PendingMeetingDetailView::hideEvent(QHideEvent* event) {
    ticks_.cancel();
    player_->pause();
    player_->load(std::nullopt);
    QWidget::hideEvent(event);
}

} // namespace corvel
