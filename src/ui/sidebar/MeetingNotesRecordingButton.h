#pragma once

#include <QWidget>

#include <QString>

#include <functional>

namespace corvel {

class AccountModel;
class CorvelButton;
class ExternalURLOpener;
class PermissionStatusModel;
class RecordingStatusModel;
class RecordingTimerModel;
class UserDefaults;

// The sidebar's full-width record button: start (enabled with capture granted and recording allowed,
// titled by the allowance), stop with the running time while recording, or, when the month's
// allowance of an upgradable plan is used up, a link to the account's plans page. The link opens only
// a page the account may send the user to; without one the disabled button shows instead. Main thread.
class MeetingNotesRecordingButton : public QWidget {
    Q_OBJECT

public:
    MeetingNotesRecordingButton(RecordingStatusModel& status, RecordingTimerModel& timer,
                                PermissionStatusModel& permissions, AccountModel& account,
                                ExternalURLOpener* opener, const UserDefaults& defaults,
                                std::function<void()> action, QWidget* parent = nullptr);

    CorvelButton* recordButton() const { return record_; }
    CorvelButton* upgradeButton() const { return upgrade_; }
    void refresh();
    // The record button's whole title; its label may be cut to the width.
    const QString& recordTitle() const { return recordTitle_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRecordTitle(const QString& title);
    void elideRecordTitle();

    RecordingStatusModel& status_;
    RecordingTimerModel& timer_;
    PermissionStatusModel& permissions_;
    AccountModel& account_;
    ExternalURLOpener* opener_;
    const UserDefaults& defaults_;
    CorvelButton* record_;
    CorvelButton* upgrade_;
    QString recordTitle_;
};

} // namespace corvel
