#include "ui/window/PendingMeetingPage.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/RecordingFinalizer.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingViewModel.h"
#include "ui/window/MeetingNotesView.h"

#include <QCoroTask>
#include <QPointer>
#include <QVBoxLayout>

namespace corvel {

PendingMeetingPage::PendingMeetingPage(PendingMeetingsModel& pendingMeetings,
                                       RecordingStatusModel* recordingStatus,
                                       PendingMeetingPageActions::Targets targets, QWidget* parent)
    : QWidget(parent)
    , pendingMeetings_(pendingMeetings)
    , recordingStatus_(recordingStatus)
    , targets_(std::move(targets)) {
    setObjectName(QStringLiteral("PendingMeetingPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The meeting's detail view takes its place here once it lands.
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
    rebuild();
}

void PendingMeetingPage::rebuild() {
    const std::optional<PendingMeeting> meeting = pendingMeetings_.selectedMeeting();
    meetingID_ = meeting ? std::optional<QUuid>(meeting->id) : std::nullopt;
    actions_ = meeting ? PendingMeetingPageActions::make(
                             *meeting, recordingStatus_ != nullptr && recordingStatus_->isNotHearingSpeech(),
                             targets_)
                       : PendingMeetingPageActions{};
    Q_EMIT actionsChanged();
}

PendingMeetingPage* PendingMeetingPage::forWindow(MeetingNotesView& view, QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = view.environment();
    PendingMeetingPageActions::Targets targets;
    if (RecordingViewModel* const recording = environment.recording; recording != nullptr) {
        QPointer<QWidget> guard(&view);
        targets.stopRecording = [recording, guard] {
            if (QWidget* const owner = guard.data(); owner != nullptr) {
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
    return new PendingMeetingPage(*environment.pendingMeetings, environment.recordingStatus,
                                  std::move(targets), parent);
}

} // namespace corvel
