/*
 * Lets code written against the PendingMeetingsTracking interface work on a real
 * PendingMeetingsModel in tests. Calls about meetings are forwarded to the one model held by
 * reference, so their effects can be checked on that model directly. The adapter keeps no state of
 * its own.
 */
#pragma once

#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "recording/PendingMeetingsTracking.h"

namespace corvel::test {

// The pending meetings as the recording view model sees them, over the real model.
class PendingMeetingsTrackingAdapter final : public PendingMeetingsTracking {
public:
    // The model is borrowed, not owned, and must outlive the adapter.
    explicit PendingMeetingsTrackingAdapter(PendingMeetingsModel& model)
        : model_(model) {}

    QUuid createMeeting(const RecordingSession& session) override { return model_.createMeeting(session); }
    void removeMeeting(const QUuid& id) override { model_.removeMeeting(id); }
    void selectMeeting(const std::optional<QUuid>& id) override { model_.selectMeeting(id); }
    bool containsMeeting(const QUuid& id) const override { return model_.containsMeeting(id); }
    void markAwaitingServerNote(const QUuid& id) override {
        model_.updateState(PendingMeetingState::awaitingServerNote, id);
    }
    void storeLiveTranscript(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                             const QUuid& id) override {
        model_.storeLiveTranscript(transcript, speakerTurns, id);
    }
    // An unknown meeting gives no stamp. Otherwise version and time come from a single lookup, so
    // they belong together.
    std::optional<TranscriptStamp> transcriptStamp(const QUuid& id) const override {
        const std::optional<PendingMeeting> meeting = model_.meeting(id);
        if (!meeting) {
            return std::nullopt;
        }
        return TranscriptStamp{meeting->transcriptVersion, meeting->transcriptUpdatedAt};
    }
    void storeProvisionalSummary(const std::optional<QString>& summary, const QUuid& id) override {
        model_.storeProvisionalSummary(summary, id);
    }
    // Uses the model class's shared formatter and does not touch the held model.
    QString formattedTime(const QDateTime& time) const override {
        return PendingMeetingsModel::timeFormatter().string(time);
    }

private:
    PendingMeetingsModel& model_;
};

} // namespace corvel::test
