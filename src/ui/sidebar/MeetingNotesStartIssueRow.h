#pragma once

#include "recording/RecordingStartIssue.h"

#include <QWidget>

#include <functional>

class QLabel;
class QAbstractButton;

namespace corvel {

class UserDefaults;

// Why recording cannot start, under the record button: a warning line with the issue's message (or
// the capture-permission text) and the fix its kind offers: a grant button for capture, and a button
// that opens the desktop's sound settings when a settings tool is known. Main thread.
class MeetingNotesStartIssueRow : public QWidget {
    Q_OBJECT

public:
    MeetingNotesStartIssueRow(const UserDefaults& defaults, std::function<void()> onGrantCapturePermission,
                              QWidget* parent = nullptr);

    void setIssue(const RecordingStartIssue& issue);
    QLabel* messageLabel() const { return message_; }
    QAbstractButton* grantButton() const { return grant_; }
    QAbstractButton* settingsButton() const { return settings_; }

private:
    const UserDefaults& defaults_;
    QLabel* message_;
    QAbstractButton* grant_;
    QAbstractButton* settings_;
};

} // namespace corvel
