/*
 * Builds one window of note-page widgets from fixed sample data, with a step that scrolls its live
 * transcript off the end. The constructor reads labels in the language set in the defaults,
 * parents the widgets to the window and stacks four rows: controls, titles, transcripts and empty
 * states. The live transcript is filled through an Inputs record whose search matches are worked
 * out from the same turns it shows, while the table without times is configured directly. The
 * tests call leaveTheLiveEnd after the window is exposed, since it waits for the table's passes
 * and the button's opacity.
 */
#include "TranscriptGallery.h"
#include "TranscriptTableFixtures.h"

#include "ui/design/CorvelTheme.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/detail/EditableTitleView.h"
#include "ui/detail/EmptyStateCard.h"
#include "ui/detail/FollowLiveTranscriptButton.h"
#include "ui/detail/MeetingDetailInlineAction.h"
#include "ui/detail/MeetingDetailTabSwitch.h"
#include "ui/detail/MeetingHeaderControl.h"
#include "ui/detail/PlaceholderPane.h"
#include "ui/detail/SpeakerTranscriptTable.h"
#include "ui/detail/TranscriptContentView.h"
#include "ui/shared/MeetingNotesBackButton.h"

#include "foundation/LocalizationSupport.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvel::test {

namespace {

// The text is looked up at the moment of the call and handed on as a plain string, so the language
// must be set in the defaults before the gallery is built.
QString galleryText(const char* key, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
}

// Takes the first "launch" of each turn, matching case, and skips turns without it. Turn 47 reads
// "Turn 47 says what was agreed about the launch plan", which gives segment text-47 with location
// 39 and length 6.
TranscriptSearchResult launchMatches(const QList<SpeakerTurn>& turns) {
    TranscriptSearchResult result;
    result.query = QStringLiteral("launch");
    for (qsizetype index = 0; index < turns.size(); ++index) {
        const qsizetype at = turns.at(index).text.indexOf(result.query);
        if (at < 0) {
            continue;
        }
        TranscriptSearchMatch match;
        match.segmentID = QStringLiteral("text-") + QString::number(index);
        match.segmentIndex = index;
        // Read before the append below, so the first match gets 0. It counts matches, not turns,
        // and would fall behind segmentIndex once a turn had been skipped.
        match.matchIndex = result.matches.size();
        match.location = at;
        match.length = result.query.size();
        result.matches.append(match);
        // The same match goes into the flat list and under its segment, so the two views of the
        // result agree.
        result.matchesBySegmentID[match.segmentID].append(match);
    }
    return result;
}

} // namespace

TranscriptGallery::TranscriptGallery(const UserDefaults& defaults, const AsyncClock& clock,
                                     Announcer& announcer, QWidget* parent)
    : QWidget(parent) {
    ThemeColorBinding::bind(this, {{QPalette::Window, CorvelTheme::Role::canvas}});
    // A plain child widget does not fill its own background, so without this the canvas colour
    // bound above would not be painted when the gallery is given a parent.
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    backButton_ = new MeetingNotesBackButton(galleryText("meeting_notes_tab_summary", defaults),
                                             galleryText("meeting_notes_tab_summary", defaults), this);
    controls->addWidget(backButton_);
    tabSwitch_ = new MeetingDetailTabSwitch({MeetingNoteDetailTab::Transcript, MeetingNoteDetailTab::Summary},
                                            MeetingNoteDetailTab::Transcript,
                                            MeetingDetailTabIndicator::Arrived, defaults, this);
    controls->addWidget(tabSwitch_);
    // Shows the opposite tab order, selection and indicator state. No pointer is kept, as the
    // tests do not drive it; the parent deletes it.
    controls->addWidget(new MeetingDetailTabSwitch(
        {MeetingNoteDetailTab::Summary, MeetingNoteDetailTab::Transcript}, MeetingNoteDetailTab::Summary,
        MeetingDetailTabIndicator::InProgress, defaults, this));
    headerControl_ =
        new MeetingHeaderControl(false, galleryText("meeting_notes_follow_live_transcript", defaults),
                                 MeetingHeaderControl::symbol(QStringLiteral("doc.on.doc")), this);
    controls->addWidget(headerControl_);
    controls->addWidget(new MeetingHeaderControl(true, galleryText("meeting_notes_edit_title", defaults),
                                                 MeetingHeaderControl::symbol(QStringLiteral("checkmark")),
                                                 this));
    // The callback is empty, so triggering this action does no work of its own. The tests use it
    // as the place from which Tab sets off.
    copyAction_ = new MeetingDetailInlineAction(
        galleryText("meeting_notes_tab_transcript", defaults), QStringLiteral("doc.on.doc"), true, [] {},
        clock, &announcer, defaults, nullptr, this);
    controls->addWidget(copyAction_);
    controls->addStretch(1);
    layout->addLayout(controls);

    auto* titles = new QHBoxLayout;
    titles->setSpacing(24);
    titles->addWidget(new EditableTitleView(QStringLiteral("note-a"),
                                            QStringLiteral("Quarterly launch review"), defaults, this),
                      1);
    editingTitle_ =
        new EditableTitleView(QStringLiteral("note-b"), QStringLiteral("Design sync"), defaults, this);
    // Put into editing before the window is shown, so that the pictures hold a title at rest and
    // one being edited side by side.
    editingTitle_->beginEditing();
    titles->addWidget(editingTitle_, 1);
    layout->addLayout(titles);

    const QList<SpeakerTurn> turns = transcriptTurns(kTurns);
    TranscriptContentView::Inputs live;
    live.speakerTurns = turns;
    live.errorNote = galleryText("meeting_notes_timestamp_unavailable", defaults);
    live.activeTurnIndex = kActiveTurn;
    live.searchResult = launchMatches(turns);
    // There is at most one match per turn, so at most one is selected here: turn 47, three turns
    // after the playing one.
    for (const TranscriptSearchMatch& match : live.searchResult.matches) {
        if (match.segmentIndex == kSelectedMatchTurn) {
            live.selectedSearchMatch = match;
        }
    }
    live.autoScrollToBottom = true;
    live.onSeekToTime = [](double) {};
    live_ = new TranscriptContentView(live, defaults, nullptr, this);
    live_->setMinimumHeight(380);

    untimed_ = new SpeakerTranscriptTable(defaults, nullptr, this);
    untimed_->setMinimumHeight(380);
    SpeakerTranscriptTableConfiguration untimedTurns;
    untimedTurns.speakerTurns = transcriptTurns(4, false);
    // This table is filled without a TranscriptContentView around it, so the speaker order is
    // worked out here. It is taken from the turns just assigned and has to follow that line.
    untimedTurns.speakerIndices = TranscriptContentView::speakerOrder(untimedTurns.speakerTurns);
    untimedTurns.errorNote = galleryText("meeting_notes_follow_live_transcript", defaults);
    untimed_->setConfiguration(untimedTurns);

    auto* transcripts = new QHBoxLayout;
    transcripts->setSpacing(16);
    transcripts->addWidget(live_, 3);
    transcripts->addWidget(untimed_, 2);
    layout->addLayout(transcripts, 1);

    auto* empties = new QHBoxLayout;
    empties->setSpacing(16);
    empties->addWidget(new PlaceholderPane(galleryText("meeting_notes_tab_summary", defaults),
                                           galleryText("meeting_notes_timestamp_unavailable", defaults),
                                           QStringLiteral("clock"), this),
                       1);
    empties->addWidget(new EmptyStateCard(galleryText("meeting_notes_tab_transcript", defaults),
                                          galleryText("meeting_notes_timestamp_unavailable", defaults),
                                          QStringLiteral("clock.badge.questionmark"), this),
                       1, Qt::AlignTop);
    layout->addLayout(empties);
    // The ratio-two screenshot test asks for a screen of this same size, so the two belong
    // together when either changes.
    resize(1100, 860);
}

bool TranscriptGallery::leaveTheLiveEnd() {
    SpeakerTranscriptTable* table = live_->table();
    // A pass still waiting could move the view after the page steps below, so they start only when
    // none is scheduled.
    if (!spinUntil([table] { return !table->isPassScheduled(); })) {
        return false;
    }
    // triggerAction announces a slider action as a reader's paging does, whereas setValue would
    // report only a new value. Two page steps are taken to get away from the end.
    table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    FollowLiveTranscriptButton* button = live_->followButton();
    // Both conditions have to hold at the same moment: a button at full opacity over a table with
    // a pass still to run could yet change before the picture is taken.
    return spinUntil([button, table] { return button->opacity() >= 1.0 && !table->isPassScheduled(); });
}

} // namespace corvel::test
