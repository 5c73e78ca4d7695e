#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace corvel {

class MeetingEndedReminderModel;
class RecordingStatusModel;
class UserDefaults;

// Under the record button while recording: the meeting app stopped using audio, when the recording
// stops by itself, and a button to keep recording. Shown only while recording with a reminder active;
// it takes no space otherwise. The record button above stops the recording. Main thread.
class MeetingNotesMeetingEndedRow : public QWidget {
    Q_OBJECT

public:
    MeetingNotesMeetingEndedRow(MeetingEndedReminderModel& reminders, RecordingStatusModel& status,
                                const UserDefaults& defaults, std::function<void()> onKeepRecording,
                                QWidget* parent = nullptr);

    // Whether the row shows now.
    bool shows() const;
    void refresh();

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QAbstractButton* keepButton() const { return keep_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    MeetingEndedReminderModel& reminders_;
    RecordingStatusModel& status_;
    const UserDefaults& defaults_;
    QLabel* title_;
    QLabel* message_;
    QAbstractButton* keep_;
};

} // namespace corvel
