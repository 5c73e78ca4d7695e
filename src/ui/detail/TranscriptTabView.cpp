/*
 * Lays out a note's transcript tab, with controls on top, the transcript in the middle and the
 * audio player below, and feeds the transcript from one place. The note, the evidence target, the
 * search and the player's state are kept here; when one of them changes, pushContent hands the
 * content view a complete new set of inputs. The search bar reads its segments from detail_
 * through a callback, so detail_ has to be current before the bar is told of a change. Search
 * results come back through onSearchChanged.
 */
#include "ui/detail/TranscriptTabView.h"

#include "foundation/LocalizationSupport.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "notes/MeetingNotePlaybackHighlighter.h"
#include "ui/detail/MeetingDetailInlineAction.h"
#include "ui/detail/TranscriptAudioPlayerView.h"
#include "ui/detail/TranscriptContentView.h"
#include "ui/detail/TranscriptSearchBar.h"
#include "ui/shared/MeetingNotesBackButton.h"
#include "ui/shared/MeetingNotesReadingColumn.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvel {

TranscriptTabView::TranscriptTabView(
    const MeetingNoteDetail& detail, MeetingNoteAudioPlayer& player,
    const std::optional<SummaryEvidenceTarget>& evidenceTarget, std::function<void()> onCopyTranscript,
    const QList<MeetingNoteDetailTab>& tabs, MeetingNoteDetailTab selectedTab,
    std::function<void(MeetingNoteDetailTab)> onSelectedTabChange, std::function<void()> onBackToSummary,
    std::optional<MeetingDetailTabIndicator> summaryIndicator, const TranscriptSearchState& search,
    const MeetingNoteDetailEnvironment& environment, QWidget* parent,
    std::shared_ptr<TranscriptContentView::SpeakerOrderMemo> speakerOrder)
    : QWidget(parent)
    , detail_(detail)
    , player_(&player)
    , evidenceTarget_(evidenceTarget)
    , search_(search) {
    const UserDefaults& defaults = *environment.defaults;
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // With fewer than two tabs there is nothing to switch, so no switch is created;
    // setSummaryIndicator and setSelectedTab check for that.
    if (tabs.size() >= 2) {
        tabSwitch_ = new MeetingDetailTabSwitch(tabs, selectedTab, summaryIndicator, defaults, controls);
        tabSwitch_->setMotion(environment.reduceMotion);
        connect(tabSwitch_, &MeetingDetailTabSwitch::tabActivated, this,
                [change = std::move(onSelectedTabChange)](MeetingNoteDetailTab tab) {
                    if (change) {
                        change(tab);
                    }
                });
        row->addWidget(tabSwitch_);
    }
    // Tested here because the click handler calls the function without checking it; calling an
    // empty std::function would throw.
    if (onBackToSummary) {
        backButton_ = new MeetingNotesBackButton(
            QString(),
            LocalizationSupport::localizedString(QStringLiteral("meeting_notes_back_to_summary"), defaults),
            controls);
        backButton_->setMotion(environment.reduceMotion);
        connect(backButton_, &QAbstractButton::clicked, this,
                [back = std::move(onBackToSummary)] { back(); });
        row->addWidget(backButton_);
    }
    row->addStretch(1);
    // The callback reads detail_ when it is called, not when it is created, so a search after
    // setDetail covers the new transcript. The same foldCache_ is passed on each call.
    searchBar_ = new TranscriptSearchBar(
        search_, contentVersion_, AppTelemetrySearchScope::transcript,
        [this] {
            return TranscriptSearchSegments::make(detail_.transcript, detail_.speakerTurns, &foldCache_);
        },
        *environment.clock, defaults, controls);
    row->addWidget(searchBar_);
    if (onCopyTranscript) {
        copyButton_ = new MeetingDetailInlineAction(
            LocalizationSupport::localizedString(QStringLiteral("copy"), defaults),
            QStringLiteral("doc.on.doc"), true, std::move(onCopyTranscript), *environment.clock,
            environment.announcer, defaults, environment.reduceMotion, controls);
        copyButton_->setAccessibleName(
            LocalizationSupport::localizedString(QStringLiteral("meeting_notes_copy_transcript"), defaults));
        row->addWidget(copyButton_);
    }

    // Both values are set before the first pushContent, which reads them, and later serve
    // onPlayerPublished as the last state shown.
    activeTurn_ = computeActiveTurn();
    seekable_ = player_->isAudioAvailable();
    content_ =
        new TranscriptContentView({}, defaults, environment.reduceMotion, nullptr, std::move(speakerOrder));
    playerBar_ = new TranscriptAudioPlayerView(player, {}, defaults);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(MeetingNotesReadingColumn::readingColumn(controls, this));
    column->addSpacing(kControlsBottomMargin);
    column->addWidget(content_, 1);
    column->addSpacing(kPlayerTopMargin);
    column->addWidget(MeetingNotesReadingColumn::readingColumn(playerBar_, this));
    pushContent();

    connect(searchBar_, &TranscriptSearchBar::stateChanged, this, &TranscriptTabView::onSearchChanged);
    connect(player_, &MeetingNoteAudioPlayer::currentTimeChanged, this,
            &TranscriptTabView::onPlayerPublished);
    connect(player_, &MeetingNoteAudioPlayer::isAudioAvailableChanged, this,
            &TranscriptTabView::onPlayerPublished);
}

TranscriptTabView::~TranscriptTabView() = default;

// Picks the turn to highlight. Without timestamps there is none; with an evidence target but no
// audio, the target's time decides; otherwise the playback time does. So once audio is available,
// the evidence target no longer determines the active turn.
std::optional<qsizetype> TranscriptTabView::computeActiveTurn() const {
    if (!detail_.item.hasTimestamps) {
        return std::nullopt;
    }
    if (!player_->isAudioAvailable() && evidenceTarget_) {
        return MeetingNotePlaybackHighlighter::evidenceSpeakerTurnIndex(detail_.speakerTurns,
                                                                        evidenceTarget_->time);
    }
    return MeetingNotePlaybackHighlighter::activeSpeakerTurnIndex(detail_.speakerTurns,
                                                                  player_->currentTime());
}

// Serves both player signals. Playback time moves on far more often than the turn does: going from
// 12.1 to 12.2 s within one turn stops at the comparison, and the content view is not given its
// inputs again.
void TranscriptTabView::onPlayerPublished() {
    const std::optional<qsizetype> active = computeActiveTurn();
    const bool seekable = player_->isAudioAvailable();
    if (active == activeTurn_ && seekable == seekable_) {
        return;
    }
    activeTurn_ = active;
    seekable_ = seekable;
    pushContent();
}

void TranscriptTabView::onSearchChanged(const TranscriptSearchState& search) {
    search_ = search;
    pushContent();
}

// Builds the inputs from scratch each time, so nothing from an earlier note or search can linger.
// The selected match is looked up from its ID in the current result.
void TranscriptTabView::pushContent() {
    TranscriptContentView::Inputs inputs;
    inputs.transcript = detail_.transcript;
    inputs.speakerTurns = detail_.speakerTurns;
    inputs.errorNote = detail_.errorNote;
    inputs.activeTurnIndex = activeTurn_;
    inputs.searchResult = search_.result;
    inputs.selectedSearchMatch = search_.result.selectedMatch(search_.selectedMatchID);
    inputs.autoScrollToBottom = false;
    inputs.evidenceTarget = evidenceTarget_;
    // Without audio onSeekToTime stays empty, which tells the content view that seeking is not
    // offered. The callback holds the player and not this view.
    if (seekable_) {
        MeetingNoteAudioPlayer* const player = player_;
        inputs.onSeekToTime = [player](double time) { player->seek(time); };
    }
    content_->setInputs(inputs);
}

// The comparisons need the old detail_, so they come before the assignment. The assignment in turn
// comes before the calls to the search bar, because setState may search at once and read the
// segments from detail_.
void TranscriptTabView::setDetail(const MeetingNoteDetail& detail) {
    const bool otherNote = detail.item.id() != detail_.item.id();
    const bool contentChanged =
        detail.transcript != detail_.transcript || detail.speakerTurns != detail_.speakerTurns;
    detail_ = detail;
    if (contentChanged || otherNote) {
        // The version stands for the searchable content. An update that changes only the error
        // note leaves it alone, so it is shown without searching again.
        ++contentVersion_;
    }
    if (otherNote) {
        search_ = TranscriptSearchState{};
        // If the bar held a text, this clears the field and calls back into onSearchChanged before
        // returning.
        searchBar_->setState(search_);
    }
    searchBar_->setContentVersion(contentVersion_);
    // The turn index may point elsewhere, or nowhere, in the new list of turns. The final push is
    // therefore needed even if the search bar has already caused one.
    activeTurn_ = computeActiveTurn();
    pushContent();
}

void TranscriptTabView::setEvidenceTarget(const std::optional<SummaryEvidenceTarget>& target) {
    if (target == evidenceTarget_) {
        return;
    }
    evidenceTarget_ = target;
    // The target can move the highlight while there is no audio, so the turn is worked out again
    // before the push.
    activeTurn_ = computeActiveTurn();
    pushContent();
}

void TranscriptTabView::setSummaryIndicator(std::optional<MeetingDetailTabIndicator> indicator) {
    if (tabSwitch_ != nullptr) {
        tabSwitch_->setSummaryIndicator(indicator);
    }
}

void TranscriptTabView::setSelectedTab(MeetingNoteDetailTab tab) {
    if (tabSwitch_ != nullptr) {
        tabSwitch_->setSelection(tab);
    }
}

} // namespace corvel
