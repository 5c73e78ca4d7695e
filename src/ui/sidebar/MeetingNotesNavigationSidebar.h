#pragma once

#include "detection/pending/PendingMeeting.h"
#include "meetingnotes/MeetingNoteDragPayload.h"
#include "notes/MeetingNoteGroup.h"
#include "notes/MeetingNoteItem.h"
#include "ui/sidebar/SidebarLibraryInput.h"
#include "ui/sidebar/SidebarLibraryRow.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;

namespace corvel {

class AccountModel;
class AppNoticeCenter;
class AppUpdater;
class ApplicationActivitySource;
class AsyncClock;
class DesktopReduceMotion;
class ExternalURLOpener;
class MeetingDetectionController;
class MeetingNotesAccountMenu;
class MeetingNotesMeetingEndedRow;
class MeetingNotesViewModel;
class MeetingNotesRecordingButton;
class MeetingNotesStartIssueRow;
class MeetingNotesUpdateAvailableRow;
class PendingMeetingsModel;
class PermissionStatusModel;
class RecordingStatusModel;
class RecordingTimerModel;
class SidebarBrandButton;
class SidebarIconButton;
class SidebarLibraryList;
class SidebarLibraryModel;
class UserDefaults;

// The notes window's left column: the header (collapse, brand, search, notice bell), the record button
// with the start-issue row, the library (groups, pending meetings and notes), the update row and the
// account footer. It owns no data: the window hands it the notes, groups, pending meetings and
// selection, and every control reports what the user asked by a signal the window connects. Its own state is
// view state only (open groups, show more, the group editor, the inbox flag). Models the environment leaves
// out hide the controls that read them. Main thread.
class MeetingNotesNavigationSidebar : public QWidget {
    Q_OBJECT

public:
    // The models and services the sidebar reads. None is owned; each outlives the sidebar. Only
    // `defaults` is required; the record button and its rows need the recording status, its timer, the
    // permissions and the account together, and any other member left null hides what reads it.
    struct Environment {
        UserDefaults* defaults = nullptr;
        const AsyncClock* clock = nullptr;
        AccountModel* account = nullptr;
        RecordingStatusModel* recordingStatus = nullptr;
        RecordingTimerModel* recordingTimer = nullptr;
        PermissionStatusModel* permissions = nullptr;
        // The meetings in progress listed above the notes.
        PendingMeetingsModel* pendingMeetings = nullptr;
        // The notices behind the bell.
        AppNoticeCenter* noticeCenter = nullptr;
        // The update row.
        AppUpdater* updater = nullptr;
        // The meeting-ended row under the record button.
        MeetingDetectionController* detection = nullptr;
        // Becoming active again asks for the permissions to be read again.
        ApplicationActivitySource* activity = nullptr;
        ExternalURLOpener* urlOpener = nullptr;
        // Whether the desktop asks for less motion; without it the rows animate.
        const DesktopReduceMotion* reduceMotion = nullptr;
    };

    explicit MeetingNotesNavigationSidebar(const Environment& environment, QWidget* parent = nullptr);
    ~MeetingNotesNavigationSidebar() override;

    // Keeps the inputs in step with the window's notes view model and the pending meetings of the
    // environment. `supportsGroups`: the window has a workspace sync engine and notes repository.
    void follow(const MeetingNotesViewModel& notesModel, bool supportsGroups);

    // Inputs from the window.
    void setNotes(const QList<MeetingNoteItem>& notes);
    void setGroups(const QList<MeetingNoteGroup>& groups, bool supportsGroups);
    void setSelectedNoteID(const std::optional<QString>& noteID);
    void setPendingMeetings(const QList<PendingMeeting>& meetings);
    void setSelectedPendingMeetingID(const std::optional<QUuid>& meetingID);
    // Whether the notes model shows the failure of a first pull in place of an empty list.
    void setFirstPullFailed(bool failed);
    void setMutatingNote(bool mutating);
    void setSettingsSelected(bool selected);

    // Group editing, as the new-group button, a group's rename item and the editor's buttons do it.
    void beginCreatingGroup();
    void beginRenamingGroup(const MeetingNoteGroup& group);
    void saveGroupEditor();
    void cancelGroupEditor();
    // Opens a group, as a group just created from the editor is shown open.
    void expandGroup(const QString& groupID);
    // Files dropped notes into the group; false when nothing was added.
    bool acceptDrop(const QList<MeetingNoteDragPayload>& payloads, const QString& groupID);
    // Moves a group by a vertical drag of `translation` points.
    void reorderGroup(const QString& groupID, double translation);
    // Asks to delete the group; the confirmation it shows emits groupDeletionRequested.
    void requestGroupDeletion(const MeetingNoteGroup& group);

    // The menu of a library row, as the "more" mark, the context menu and the Menu key open it.
    QMenu* menuForRow(int row);
    bool isNotificationInboxPresented() const { return inboxPresented_; }
    void setNotificationInboxPresented(bool presented);

    // Parts, for the window and for tests.
    SidebarLibraryList* library() const { return list_; }
    SidebarLibraryModel* libraryModel() const { return model_; }
    SidebarIconButton* bellButton() const { return bell_; }
    SidebarBrandButton* brandButton() const { return brand_; }
    MeetingNotesRecordingButton* recordingButton() const { return recordButton_; }
    MeetingNotesStartIssueRow* startIssueRow() const { return startIssue_; }
    // Null when the window gave no meeting detection.
    MeetingNotesMeetingEndedRow* meetingEndedRow() const { return meetingEnded_; }
    MeetingNotesAccountMenu* accountMenu() const { return accountMenu_; }
    MeetingNotesUpdateAvailableRow* updateRow() const { return updateRow_; }
    QLineEdit* groupNameField() const { return groupNameField_; }
    // The alert that asks before a group is deleted, built the first time it is needed.
    QMessageBox* groupDeletionAlert();
    // The open inbox popup, or null.
    QWidget* inboxPopup() const { return inboxPopup_.data(); }

Q_SIGNALS:
    void notificationInboxPresentedChanged(bool presented);

    // What the user asked of the window through the sidebar's controls.
    void startRecordingRequested();
    void homeRequested();
    void searchRequested();
    void collapseRequested();
    void noteSelected(const QString& noteID);
    void pendingMeetingSelected(const QUuid& meetingID);
    void capturePermissionRequested();
    // The app became active again: a permission may have been granted meanwhile.
    void permissionsRefreshRequested();
    void keepRecordingRequested();
    void notePathOpenRequested(const QString& notePath);
    void archiveRequested(const MeetingNoteItem& note);
    void deleteRequested(const MeetingNoteItem& note);
    // The settings category's raw value: "general", "account", "notifications", "connectors".
    void settingsRequested(const QString& category);
    // The window makes the group and opens it with expandGroup().
    void groupCreationRequested(const QString& name);
    void groupRenameRequested(const QString& groupID, const QString& name);
    void groupDeletionRequested(const QString& groupID);
    void groupReorderRequested(const QString& groupID, const QString& targetID, bool placeAfterTarget);
    void noteAssignmentRequested(const MeetingNoteItem& note, const std::optional<QString>& groupID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool editorHoldsFocus() const;
    // Puts the keys on the group's row once its editor is gone.
    void focusRowAfterEditor(const QString& groupID);
    QWidget* makeHeader();
    void showInbox();
    QWidget* makeGroupEditor();
    void applyInput();
    void refreshTexts();
    void refreshDeletionAlertButtons();
    void retranslate();
    void refreshStartIssue();
    void refreshUpdateRow();
    void refreshBell();
    void toggleGroup(const QString& groupID);
    void placeGroupEditor();
    void fillNoteMenu(QMenu& menu, const SidebarLibraryRow& row);
    void fillGroupMenu(QMenu& menu, const MeetingNoteGroup& group);
    QString localized(const char* key) const;

    Environment environment_;
    const UserDefaults& defaults_;
    SidebarLibraryInput input_;
    bool isMutatingNote_ = false;
    bool inboxPresented_ = false;
    std::optional<MeetingNoteGroup> pendingDeletion_;
    // The group the window made for the editor's last save, named through expandGroup().
    QString createdGroupID_;

    SidebarLibraryModel* model_ = nullptr;
    SidebarLibraryList* list_ = nullptr;
    SidebarIconButton* collapse_ = nullptr;
    SidebarBrandButton* brand_ = nullptr;
    SidebarIconButton* search_ = nullptr;
    SidebarIconButton* bell_ = nullptr;
    SidebarIconButton* newGroup_ = nullptr;
    MeetingNotesRecordingButton* recordButton_ = nullptr;
    MeetingNotesStartIssueRow* startIssue_ = nullptr;
    MeetingNotesMeetingEndedRow* meetingEnded_ = nullptr;
    MeetingNotesUpdateAvailableRow* updateRow_ = nullptr;
    MeetingNotesAccountMenu* accountMenu_ = nullptr;
    QPointer<QWidget> groupEditor_;
    QLineEdit* groupNameField_ = nullptr;
    QMessageBox* deletionAlert_ = nullptr;
    QPushButton* confirmDeletion_ = nullptr; // owned by the alert
    QPushButton* cancelDeletion_ = nullptr;  // owned by the alert
    QMenu* rowMenu_ = nullptr;
    QPointer<QWidget> inboxPopup_;
};

} // namespace corvel
