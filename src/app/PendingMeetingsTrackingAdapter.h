#pragma once

#include "recording/PendingMeetingsTracking.h"

namespace corvel {

class PendingMeetingsModel;

// The pending meetings as the recording view model sees them, over the model of the detection
// library. The model outlives the adapter. Main thread only.
class PendingMeetingsTrackingAdapter final : public PendingMeetingsTracking {
public:
    explicit PendingMeetingsTrackingAdapter(PendingMeetingsModel& model)
        : model_(model) {}

    QUuid createMeeting(const RecordingSession& session) override;
    void removeMeeting(const QUuid& id) override;
    void discardRecording(const QUuid& clientID, const std::optional<QString>& ownerID) override;
    void selectMeeting(const std::optional<QUuid>& id) override;
    bool containsMeeting(const QUuid& id) const override;
    void markAwaitingServerNote(const QUuid& id) override;
    void storeLiveTranscript(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                             const QUuid& id) override;
    std::optional<TranscriptStamp> transcriptStamp(const QUuid& id) const override;
    void storeProvisionalSummary(const std::optional<QString>& summary, const QUuid& id) override;
    QString formattedTime(const QDateTime& time) const override;

private:
    PendingMeetingsModel& model_;
};

} // namespace corvel
