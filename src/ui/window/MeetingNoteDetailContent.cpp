/*
 * Keeps one of two tab views in a layout, built from the selected note detail, and swaps them as
 * the models change. Signals from the notes model, the navigator, the account and the recorder end
 * in refresh, which reads the current state and passes it to showSummary or showTranscript. Each
 * of those retires the other tab first, then updates its own tab in place or builds it. The tabs
 * act back on the models through callbacks that hold QPointers, so a callback whose target is gone
 * does nothing. The summary memo and the speaker order belong to this widget and are handed to
 * each new tab.
 */
#include "ui/window/MeetingNoteDetailContent.h"

#include "account/AccountModel.h"
#include "assistant/SummaryEvidenceLink.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNotesNavigator.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "notes/MeetingNoteDetail.h"
#include "notes/MeetingNotePlaybackHighlighter.h"
#include "recording/RecordingStatusModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/detail/SpeakerTranscriptTable.h"
#include "ui/detail/TranscriptTabView.h"
#include "ui/window/MeetingNoteDetailRules.h"
#include "ui/window/MeetingNotesPageEnvironments.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace corvel {

namespace {

// Without a recorder the defaults stand: a count of 0 already makes summaryProcessingPhase return
// nothing.
MeetingNoteDetailRules::RecorderState recorderState(const RecordingStatusModel* status) {
    MeetingNoteDetailRules::RecorderState state;
    if (status != nullptr) {
        state.activeTranscriptionCount = status->activeTranscriptionCount();
        state.lastTranscriptPath = status->lastTranscriptPath();
        state.phase = status->backgroundProcessingPhase();
    }
    return state;
}

// The link the summary drew for a moment, as the window checks it against what it knows now.
std::optional<QUrl> evidenceURL(double time) {
    // A time that cannot be formatted gives no link, and the click that asked for it then opens
    // nothing.
    const std::optional<QString> seconds = SummaryEvidenceLink::formattedSeconds(time);
    if (!seconds) {
        return std::nullopt;
    }
    return QUrl(QStringLiteral("corvel://transcript?t=") + *seconds);
}

// Whether the focused control sits in a view of this class.
template <typename View>
bool holdsFocus() {
    // Climbs from the focused widget through its parents, so a control nested deep in the view
    // counts too. With no focused widget the loop does not run and the answer is false.
    for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        if (qobject_cast<const View*>(widget) != nullptr) {
            return true;
        }
    }
    return false;
}

// Gives the focus to the transcript's turn that the evidence link just played, in the window of `page`.
void focusEvidenceTurn(const MeetingNotesNavigator& navigator, const QWidget& page) {
    const std::optional<SummaryEvidenceTarget> target = navigator.summaryEvidenceTarget();
    const QWidget* const window = page.window();
    // A tab just retired is still a child of the window until the event loop deletes it. It is
    // already hidden, so the visibility test skips it and the search goes on to the tab that
    // replaced it.
    for (TranscriptTabView* const tab : window->findChildren<TranscriptTabView*>()) {
        SpeakerTranscriptTable* const table = tab->content()->table();
        if (!tab->isVisibleTo(window) || table == nullptr) {
            continue;
        }
        const std::optional<qsizetype> turn = target
                                                  ? MeetingNotePlaybackHighlighter::evidenceSpeakerTurnIndex(
                                                        table->configuration().speakerTurns, target->time)
                                                  : std::nullopt;
        // Without a target, or when no turn matches its time, the first turn takes the focus, so
        // the keys still land in the transcript.
        table->focusTurn(turn.value_or(0));
        return;
    }
}

} // namespace

MeetingNoteDetailContent::MeetingNoteDetailContent(MeetingNotesWindowSession& session,
                                                   MeetingNotesNavigator& navigator,
                                                   const MeetingNotesWindowEnvironment& environment,
                                                   QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , navigator_(navigator)
    , environment_(environment)
    , tabEnvironment_(MeetingNotesPageEnvironments::detail(environment))
    , layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("MeetingNoteDetailContent"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);

    MeetingNotesViewModel* const model = &session.notesModel();
    const auto follow = [this] { refresh(false); };
    // Of the connected signals only this one passes true, so an open transcript tab receives the
    // note again only when the note itself changed. The others leave its text alone.
    connect(model, &MeetingNotesViewModel::selectedDetailChanged, this, [this] { refresh(true); });
    connect(model, &MeetingNotesViewModel::selectedTabChanged, this, follow);
    connect(model, &MeetingNotesViewModel::isRetryingSummaryChanged, this, follow);
    connect(model, &MeetingNotesViewModel::summaryArrivedUnseenChanged, this, follow);
    connect(&navigator, &MeetingNotesNavigator::summaryEvidenceTargetChanged, this, follow);
    // The account and the recorder may be null; the content then simply does not follow them.
    if (environment.account != nullptr) {
        connect(environment.account, &AccountModel::statusChanged, this, follow);
    }
    if (RecordingStatusModel* const status = environment.recordingStatus; status != nullptr) {
        connect(status, &RecordingStatusModel::activeTranscriptionCountChanged, this, follow);
        connect(status, &RecordingStatusModel::lastTranscriptPathChanged, this, follow);
        connect(status, &RecordingStatusModel::backgroundProcessingPhaseChanged, this, follow);
    }
    // The tabs take their texts when they are built.
    followAppLanguage(*environment.defaults, this, [this] { rebuild(); });
    // The connections report only later changes, so a note that is already selected has to be
    // shown by this first call.
    refresh(true);
}

MeetingNoteDetailContent::~MeetingNoteDetailContent() = default;

// Gathers the complete set on every call, because showSummary replaces the tab's inputs as a
// whole: a field not filled here would reach the tab with its default value.
SummaryTabView::Inputs MeetingNoteDetailContent::summaryInputs(const MeetingNoteDetail& detail) const {
    MeetingNotesViewModel& model = session_.notesModel();
    // The callbacks below are stored in the tab, which lives on for a moment after it is retired.
    // A QPointer turns null when its object is destroyed, so each callback can test its target
    // before using it.
    const QPointer<MeetingNotesViewModel> notes(&model);
    const QPointer<MeetingNotesNavigator> navigation(&navigator_);
    SummaryTabView::Inputs inputs;
    inputs.documentID = detail.item.id();
    inputs.summary = detail.summary;
    inputs.speakerTurns = detail.speakerTurns;
    inputs.duration = detail.item.duration;
    inputs.hasAIEnhancement = session_.hasAIEnhancement();
    inputs.summaryFailed = detail.summaryFailed();
    inputs.summaryGenerating = detail.summaryGenerating();
    inputs.onRetrySummary = [notes] {
        if (MeetingNotesViewModel* const target = notes.data(); target != nullptr) {
            target->retryFailedSummary();
        }
    };
    inputs.isRetryingSummary = model.isRetryingSummary();
    inputs.processingPhase = MeetingNoteDetailRules::summaryProcessingPhase(
        detail.item, recorderState(environment_.recordingStatus));
    // The window checks the moment again against the audio it has loaded, which may be shorter than
    // the length the note records.
    const QPointer<const MeetingNoteDetailContent> page(this);
    inputs.onOpenEvidenceLink = [navigation, notes, page](const SummaryEvidenceTarget& target) {
        // Opening the link hands the summary tab new inputs, which destroys this function while it
        // runs: what is used after the opening is copied out of it first.
        const QPointer<MeetingNotesNavigator> navigator = navigation;
        const QPointer<const MeetingNoteDetailContent> content = page;
        MeetingNotesNavigator* const owner = navigator.data();
        // All three are tested before anything is read: the notes model supplies the selected note
        // next, and the other two are needed to open the link and to move the focus.
        if (owner == nullptr || notes.isNull() || content.isNull()) {
            return;
        }
        const std::optional<MeetingNoteDetail>& selected = notes->selectedDetail();
        const std::optional<QUrl> url = evidenceURL(target.time);
        // A link followed from the summary takes the keys with it to the turn it plays; left behind on
        // the summary that goes away, they would fall on whatever control comes next.
        const bool keysInSummary = holdsFocus<SummaryTabView>();
        // The order of the conditions matters. The link is opened only with a note and a valid
        // URL, and the two QPointer copies are tested after the opening, which may have destroyed
        // their objects. The focus is sampled earlier because by now the summary tab may already
        // be hidden.
        if (selected && url && owner->openSummaryEvidenceLink(*url, *selected) && keysInSummary &&
            !navigator.isNull() && !content.isNull()) {
            focusEvidenceTurn(*owner, *content);
        }
    };
    // The start plus the length: a note begun at 10:00:00 with a duration of 90.5 seconds ended at
    // 10:01:30.500. Without a finite duration there is no end.
    inputs.meetingEndedAt = MeetingNoteDetailRules::meetingEndedAt(detail.item);
    inputs.onReadTranscript = [notes] {
        if (MeetingNotesViewModel* const target = notes.data(); target != nullptr) {
            target->setSelectedTab(MeetingNoteDetailTab::Transcript);
        }
    };
    return inputs;
}

// Safe to repeat for the same state: a tab that still fits is updated rather than replaced. The
// flag matters only to the transcript, since the summary takes its full inputs each time.
void MeetingNoteDetailContent::refresh(bool detailChanged) {
    const std::optional<MeetingNoteDetail>& detail = session_.notesModel().selectedDetail();
    if (!detail) {
        retire(summary_);
        retire(transcript_);
        return;
    }
    if (session_.notesModel().selectedTab() == MeetingNoteDetailTab::Summary) {
        showSummary(*detail);
    } else {
        showTranscript(*detail, detailChanged);
    }
}

// With both tabs retired, refresh has to take the building branch, and the new tab picks up the
// new language. An update in place would keep the old texts.
void MeetingNoteDetailContent::rebuild() {
    retire(summary_);
    retire(transcript_);
    refresh(true);
}

void MeetingNoteDetailContent::showSummary(const MeetingNoteDetail& detail) {
    retire(transcript_);
    if (summary_ != nullptr) {
        summary_->setInputs(summaryInputs(detail));
        return;
    }
    summary_ = new SummaryTabView(summaryInputs(detail), tabEnvironment_, this, summaryMemo_);
    summary_->setObjectName(QStringLiteral("SummaryTabView"));
    layout_->addWidget(summary_, 1);
    summary_->show();
}

// When this differs from the stored shape, showTranscript builds a new tab. For example, once a
// blank transcript gets its first visible text, `copies` turns from false to true and the tab is
// replaced.
MeetingNoteDetailContent::TranscriptShape
MeetingNoteDetailContent::transcriptShape(const MeetingNoteDetail& detail) const {
    return {session_.notesModel().availableTabs(session_.hasAIEnhancement()),
            MeetingNoteDetailRules::offersTranscriptCopy(detail)};
}

void MeetingNoteDetailContent::showTranscript(const MeetingNoteDetail& detail, bool detailChanged) {
    retire(summary_);
    MeetingNotesViewModel& model = session_.notesModel();
    const TranscriptShape shape = transcriptShape(detail);
    if (transcript_ != nullptr && shape == transcriptShape_) {
        // Skipped for signals that leave the note unchanged, so a recorder or account change does
        // not hand the whole transcript over again.
        if (detailChanged) {
            transcript_->setDetail(detail);
        }
        transcript_->setEvidenceTarget(navigator_.summaryEvidenceTarget());
        transcript_->setSummaryIndicator(model.summaryTabIndicator());
        transcript_->setSelectedTab(model.selectedTab());
        return;
    }
    retire(transcript_);
    // Stored along with the build, so that the next call compares against what this tab was really
    // built with.
    transcriptShape_ = shape;
    const QPointer<MeetingNotesViewModel> notes(&model);
    // Stays an empty function when there is nothing to copy.
    std::function<void()> copy;
    if (shape.copies) {
        // The transcript as it is when the button is pressed.
        copy = [notes] {
            if (MeetingNotesViewModel* const target = notes.data(); target != nullptr) {
                if (const std::optional<MeetingNoteDetail>& selected = target->selectedDetail()) {
                    target->copyText(selected->copyableTranscript());
                }
            }
        };
    }
    // The tab callback only changes the model's selection; selectedTabChanged then leads to
    // refresh, which swaps the tabs. The pressed tab may thus be retired during its own click.
    transcript_ = new TranscriptTabView(
        detail, session_.audioPlayer(), navigator_.summaryEvidenceTarget(), std::move(copy), shape.tabs,
        model.selectedTab(),
        [notes](MeetingNoteDetailTab tab) {
            if (MeetingNotesViewModel* const target = notes.data(); target != nullptr) {
                target->setSelectedTab(tab);
            }
        },
        {}, model.summaryTabIndicator(), TranscriptSearchState{}, tabEnvironment_, this, speakerOrder_);
    transcript_->setObjectName(QStringLiteral("TranscriptTabView"));
    layout_->addWidget(transcript_, 1);
    transcript_->show();
}

// Accepts null, so callers need not check which tab exists.
void MeetingNoteDetailContent::retire(QWidget* tab) {
    if (tab == nullptr) {
        return;
    }
    // Cleared at once, so the accessors and the show methods treat the tab as gone although the
    // object still exists.
    if (tab == summary_) {
        summary_ = nullptr;
    }
    if (tab == transcript_) {
        transcript_ = nullptr;
    }
    // Leaving the layout does not hide a widget; without the hide it would stay on screen over the
    // new tab until it is deleted.
    layout_->removeWidget(tab);
    tab->hide();
    tab->deleteLater();
}

} // namespace corvel
