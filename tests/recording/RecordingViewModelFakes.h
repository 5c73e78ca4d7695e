#pragma once

#include "recording/Announcer.h"
#include "recording/MeetingDetectionControlling.h"
#include "recording/NotesWindowRequesting.h"
#include "recording/PendingMeetingsTracking.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingSession.h"
#include "transcription/LiveTranscriptionResult.h"
#include "transcription/SpeakerTurn.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <optional>

namespace corvel::test {

// The pending meetings as rows in memory, with what the view model did to them.
class FakePendingMeetings final : public PendingMeetingsTracking {
public:
    struct Row {
        QUuid id;
        QString state; // "recording" or "awaitingServerNote"
        QString transcript;
        QList<SpeakerTurn> speakerTurns;
        qint64 transcriptVersion = 0;
        std::optional<QDateTime> transcriptUpdatedAt;
        std::optional<QString> provisionalSummary;
    };

    QUuid createMeeting(const RecordingSession& session) override {
        const QUuid id = RecordingClientID::clientID(QFileInfo(session.finalAudioURL).completeBaseName());
        rows.insert(id, Row{id, QStringLiteral("recording"), {}, {}, 0, {}, {}});
        selected = id;
        return id;
    }
    void removeMeeting(const QUuid& id) override {
        rows.remove(id);
        if (selected == id) {
            selected.reset();
        }
    }
    void selectMeeting(const std::optional<QUuid>& id) override { selected = id; }
    bool containsMeeting(const QUuid& id) const override { return rows.contains(id); }
    void markAwaitingServerNote(const QUuid& id) override {
        if (rows.contains(id)) {
            rows[id].state = QStringLiteral("awaitingServerNote");
        }
    }
    void storeLiveTranscript(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                             const QUuid& id) override {
        if (!rows.contains(id) || transcript.trimmed().isEmpty()) {
            return;
        }
        Row& row = rows[id];
        if (row.transcript == transcript.trimmed() && row.speakerTurns == speakerTurns) {
            return;
        }
        row.transcript = transcript.trimmed();
        row.speakerTurns = speakerTurns;
        ++row.transcriptVersion;
        row.transcriptUpdatedAt = QDateTime::currentDateTimeUtc();
    }
    std::optional<TranscriptStamp> transcriptStamp(const QUuid& id) const override {
        if (!rows.contains(id)) {
            return std::nullopt;
        }
        return TranscriptStamp{rows[id].transcriptVersion, rows[id].transcriptUpdatedAt};
    }
    void storeProvisionalSummary(const std::optional<QString>& summary, const QUuid& id) override {
        if (rows.contains(id) && summary && !summary->trimmed().isEmpty()) {
            rows[id].provisionalSummary = summary->trimmed();
        }
    }
    QString formattedTime(const QDateTime& time) const override {
        return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }

    QMap<QUuid, Row> rows;
    std::optional<QUuid> selected;
};

// Meeting detection that records the calls it gets.
class FakeMeetingDetection final : public MeetingDetectionControlling {
public:
    void start() override { calls.append(QStringLiteral("start")); }
    void handleRecordingStarted() override { calls.append(QStringLiteral("recordingStarted")); }
    void handleRecordingStopped() override { calls.append(QStringLiteral("recordingStopped")); }
    void handlePreferencesChanged() override { calls.append(QStringLiteral("preferencesChanged")); }
    void reconsiderActiveCalls() override { calls.append(QStringLiteral("reconsider")); }
    QStringList pendingPromptWithdrawals() const override { return withdrawals; }
    void completePromptWithdrawal(const QString& bundleID, bool callEnded) override {
        calls.append(QStringLiteral("withdraw:") + bundleID +
                     (callEnded ? QStringLiteral(":ended") : QString()));
        withdrawals.removeAll(bundleID);
    }
    void clearPrompt() override { calls.append(QStringLiteral("clearPrompt")); }
    void cancelPendingMeetingEndedChecks() override { calls.append(QStringLiteral("cancelChecks")); }
    void cancelReminderAutoStop() override {
        calls.append(QStringLiteral("cancelAutoStop"));
        autoStopArmed = false;
    }
    void clearMeetingEndedReminder() override { calls.append(QStringLiteral("clearReminder")); }
    void setOnUnansweredMeetingEnded(UnansweredMeetingEndedHandler handler) override {
        onUnanswered = std::move(handler);
    }

    // What the reminder's auto-stop does when it runs out, while still armed.
    void fireAutoStop(const MeetingDetectionApp& app) {
        if (autoStopArmed && onUnanswered) {
            onUnanswered(app, 600.0);
        }
    }

    QStringList calls;
    QStringList withdrawals;
    bool autoStopArmed = true;
    UnansweredMeetingEndedHandler onUnanswered;
};

class FakeNotesWindow final : public NotesWindowRequesting {
public:
    QString recordingsFolderPath() const override { return path; }
    void setRecordingsFolderPath(const QString& value) override {
        path = value;
        ++pathWrites;
    }
    void requestSettingsDestination() override { ++settingsRequests; }

    QString path;
    int pathWrites = 0;
    int settingsRequests = 0;
};

class FakeAnnouncer final : public Announcer {
public:
    void announce(const QString& text) override { spoken.append(text); }
    QStringList spoken;
};

// One call of the installed finishRecording.
struct FinishCall {
    RecordingSession session;
    std::optional<QUuid> pendingMeetingID;
    LiveTranscriptionResult liveResult;
};

} // namespace corvel::test
