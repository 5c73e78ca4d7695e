/*
 * Changes in the selected meeting, the speech flag and, in a notes window, the account status lead
 * to rebuild(). It reads the selection, makes the actions for it, passes both to showMeeting() and
 * then emits actionsChanged. showMeeting() replaces the placeholder with a detail view the first
 * time it can build one and updates that same view afterwards. forWindow() supplies the callbacks
 * and data sources from the window's models.
 */
#include "ui/window/PendingMeetingPage.h"

#include "account/AccountModel.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/RecordingFinalizer.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingViewModel.h"
#include "ui/detail/PendingMeetingDetailView.h"
#include "ui/window/MeetingNotesPageEnvironments.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"
#include "ui/window/MeetingNotesWindowParts.h"

#include <QCoroTask>
#include <QPointer>
#include <QVBoxLayout>

namespace corvel {

PendingMeetingPage::PendingMeetingPage(PendingMeetingsModel& pendingMeetings,
                                       RecordingStatusModel* recordingStatus,
                                       PendingMeetingPageActions::Targets targets, DetailSource detailSource,
                                       QWidget* parent)
    : QWidget(parent)
    , pendingMeetings_(pendingMeetings)
    , recordingStatus_(recordingStatus)
    , targets_(std::move(targets))
    , detailSource_(std::move(detailSource)) {
    setObjectName(QStringLiteral("PendingMeetingPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The meeting's detail view takes this place once a meeting is shown.
    detail_ = new QWidget(this);
    detail_->setObjectName(QStringLiteral("PendingMeetingDetailView"));
    layout->addWidget(detail_, 1);
    connect(&pendingMeetings_, &PendingMeetingsModel::meetingsChanged, this, &PendingMeetingPage::rebuild);
    connect(&pendingMeetings_, &PendingMeetingsModel::selectedMeetingIDChanged, this,
            &PendingMeetingPage::rebuild);
    if (recordingStatus_ != nullptr) {
        connect(recordingStatus_, &RecordingStatusModel::isNotHearingSpeechChanged, this,
                &PendingMeetingPage::rebuild);
    }
    // A meeting selected before the page existed sends no signal, so the first state is read here.
    // The actionsChanged this emits comes before a caller can connect to the page.
    rebuild();
}

PendingMeetingPage::PendingMeetingPage(PendingMeetingsModel& pendingMeetings,
                                       RecordingStatusModel* recordingStatus,
                                       PendingMeetingPageActions::Targets targets, QWidget* parent)
    : PendingMeetingPage(pendingMeetings, recordingStatus, std::move(targets), DetailSource(), parent) {}

void PendingMeetingPage::rebuild() {
    const std::optional<PendingMeeting> meeting = pendingMeetings_.selectedMeeting();
    meetingID_ = meeting ? std::optional<QUuid>(meeting->id) : std::nullopt;
    // The actions must be in place before showMeeting(), which copies them into the detail view.
    // Without a selection they become empty functions and the detail view is left as it is.
    actions_ = meeting ? PendingMeetingPageActions::make(
                             *meeting, recordingStatus_ != nullptr && recordingStatus_->isNotHearingSpeech(),
                             targets_)
                       : PendingMeetingPageActions{};
    if (meeting) {
        showMeeting(*meeting);
    }
    Q_EMIT actionsChanged();
}

void PendingMeetingPage::showMeeting(const PendingMeeting& meeting) {
    const DetailSource& source = detailSource_;
    // A page without these sources keeps its placeholder, while its actions and meeting id still
    // follow the selection.
    if (!source.environment || source.transcriptStatus == nullptr) {
        return;
    }
    const bool hasAIEnhancement = source.hasAIEnhancement && source.hasAIEnhancement();
    // Retry and dismissal are set for whichever meeting is shown, so only the presence of the
    // other two can vary. The id belongs to the key because the retry and dismissal closures carry
    // it: moving from meeting A to B with equal flags must still hand over new actions.
    const OfferedActions offered{meeting.id, static_cast<bool>(actions_.onStopMeeting),
                                 static_cast<bool>(actions_.onDismissSilenceWarning)};
    const PendingMeetingDetailView::Actions detailActions{
        actions_.onStopMeeting, actions_.onRetrySave, actions_.onDismiss, actions_.onDismissSilenceWarning};
    if (meetingDetail_ == nullptr) {
        meetingDetail_ = new PendingMeetingDetailView(
            meeting, hasAIEnhancement, *source.transcriptStatus, detailActions.onStopMeeting,
            detailActions.onRetrySave, detailActions.onDismiss, detailActions.onDismissSilenceWarning,
            *source.environment, source.savePrompts, this);
        // replaceWidget() returns the old layout item, which then belongs to the caller, and it
        // does not delete the old widget. Hence the two separate deletes, with detail_ pointed at
        // the new view right after.
        delete layout()->replaceWidget(detail_, meetingDetail_);
        delete detail_;
        detail_ = meetingDetail_;
        // A child created under a parent that is already visible starts hidden and needs an
        // explicit show().
        meetingDetail_->show();
        offered_ = offered;
        return;
    }
    meetingDetail_->setHasAIEnhancement(hasAIEnhancement);
    // The actions are offered anew only when the buttons change: each hand-over redraws the header.
    if (offered_ != offered) {
        offered_ = offered;
        meetingDetail_->setActions(detailActions);
    }
    meetingDetail_->setMeeting(meeting);
}

PendingMeetingPage* PendingMeetingPage::forWindow(const MeetingNotesWindowParts& parts, QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = parts.environment;
    PendingMeetingPageActions::Targets targets;
    if (RecordingViewModel* const recording = environment.recording; recording != nullptr) {
        // The stop runs only while the session exists, and the session is also the context object
        // its completion is connected to. The recording model is held as a plain pointer, so it
        // has to outlive the page.
        QPointer<QObject> guard(&parts.session);
        targets.stopRecording = [recording, guard] {
            if (QObject* const owner = guard.data(); owner != nullptr) {
                // The page learns of the stop through the meeting's next state.
                QCoro::connect(recording->stopRecording(), owner, [] {});
            }
        };
        targets.storedRetry = [recording] { return recording->pendingRetryOperation(); };
        targets.retryLastOperation = [recording] { recording->retryLastOperation(); };
        targets.dismissSilenceWarning = [recording] { recording->dismissSilenceWarning(); };
    }
    if (RecordingFinalizer* const finalizer = environment.finalizer; finalizer != nullptr) {
        targets.dismissPendingRecording = [finalizer](const QUuid& id) {
            finalizer->dismissPendingRecording(id);
        };
    }
    // The page takes this model by reference, so the environment must hold one when forWindow() is
    // called; the recording model, finalizer and account may be null.
    PendingMeetingsModel* const meetings = environment.pendingMeetings;
    DetailSource source;
    source.environment = MeetingNotesPageEnvironments::detail(environment);
    source.transcriptStatus = environment.recordingTranscript;
    // The session's address is captured rather than the parts record, which need not live as long
    // as the page. The question is put again in showMeeting(), so the answer can change during the
    // page's life.
    source.hasAIEnhancement = [session = &parts.session] { return session->hasAIEnhancement(); };
    auto* const page = new PendingMeetingPage(*meetings, environment.recordingStatus, std::move(targets),
                                              std::move(source), parent);
    if (environment.account != nullptr) {
        // A change of account status alters neither the selection nor the meeting, so without this
        // connection the detail view would keep the earlier answer about AI enhancement.
        connect(environment.account, &AccountModel::statusChanged, page, &PendingMeetingPage::rebuild);
    }
    return page;
}

} // namespace corvel
