#pragma once

#include "assistant/AssistantMessageAllowance.h"
#include "assistant/SummaryEvidenceTarget.h"
#include "meetingnotes/MeetingNotesWindowGate.h"
#include "meetingnotes/NoteNavigationState.h"
#include "notes/MeetingNotesDestination.h"
#include "notices/UpdateRequirement.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace corvel {

class AccountModel;
class MeetingNotesWindowModel;
class MeetingNotesWindowSession;
class PendingMeetingsModel;
class RecordingStatusModel;
struct MeetingNoteDetail;

// Where a meeting-notes window is and what it shows as a whole, without its widgets: the destination
// (notes or settings), the settings category asked for, the transcript moment a summary link asked for,
// the note-open request under way, and the gate (update page, welcome flow or panes). It answers the
// requests other parts leave in the window model, the account's changes and the selected pending
// meeting; an open request that had to wait goes ahead only while it is still the newest and the window
// has not moved meanwhile. The window follows its signals. Main thread.
class MeetingNotesNavigator : public QObject {
    Q_OBJECT

public:
    // The app's models the navigation reads and acts on. None is owned; each outlives the navigator;
    // any may be null (the feature is absent).
    struct Models {
        MeetingNotesWindowModel* windowModel = nullptr;
        PendingMeetingsModel* pendingMeetings = nullptr;
        AccountModel* account = nullptr;
        RecordingStatusModel* recordingStatus = nullptr;
    };

    // Where the update page sends the user and which service it names.
    struct UpdateAddresses {
        std::optional<QUrl> updateURL;
        QUrl serviceURL;
    };

    // `session` (its notes model, player and owner) outlives the navigator.
    MeetingNotesNavigator(MeetingNotesWindowSession& session, const Models& models,
                          QObject* parent = nullptr);

    // Starts answering the models' changes. The window calls it once the pages it builds first follow
    // the same models, so that they see a change before the navigation acts on it.
    void followModels();

    // State.
    MeetingNotesDestination destination() const { return destination_; }
    const std::optional<SummaryEvidenceTarget>& summaryEvidenceTarget() const {
        return summaryEvidenceTarget_;
    }
    const std::optional<QUuid>& noteOpenRequestID() const { return noteOpenRequestID_; }
    // The settings page's first category ("general", "account", "notifications", "connectors") and
    // the id that makes the page start afresh on it.
    const QString& settingsInitialCategory() const { return settingsInitialCategory_; }
    const QUuid& settingsNavigationRequestID() const { return settingsNavigationRequestID_; }
    NoteNavigationState noteNavigationState() const;

    // Derived from the account and the recording.
    std::optional<UpdateRequirement> blockingUpdateRequirement() const;
    MeetingNotesWindowGate gate() const;
    std::optional<AssistantMessageAllowance> assistantMessageAllowance() const;
    // Read from the account and the process's service configuration; meaningful while the update
    // page is the gate.
    UpdateAddresses updateAddresses() const;

    // Operations.
    void openNote(const QString& id, bool inActiveScope);
    void openPendingMeeting(const QUuid& id);
    void showHome();
    void selectDestination(MeetingNotesDestination destination);
    void selectSettings(const QString& category);
    // Opens a note given by path or "workspace:" id once its list scope is known.
    void showNote(const QString& path);
    // Asks the window model to show `path` (its selection handling opens it).
    void openNotePath(const QString& path);
    // Shows the transcript at the moment an evidence link names and plays from there; false (and
    // nothing changes) when the link does not fit the note.
    bool openSummaryEvidenceLink(const QUrl& url, const MeetingNoteDetail& detail);
    // What was asked of the window while it was closed: a destination, a note to show; else the list
    // is read again.
    void takeOpeningRequests();
    // A note the window model holds for the window, taken with the current owner.
    void consumePendingSelection();

Q_SIGNALS:
    void destinationChanged();
    void summaryEvidenceTargetChanged();
    void settingsNavigationRequested();
    // The page the window shows may have changed.
    void routeChanged();
    // The gate's inputs (account, update requirement, recording) changed.
    void gateInputsChanged();

private:
    void setDestination(MeetingNotesDestination destination);
    void setSummaryEvidenceTarget(const std::optional<SummaryEvidenceTarget>& target);
    void setScopeActive();
    void selectPendingMeeting(const std::optional<QUuid>& id);
    static QCoro::Task<void> resolveNoteOpen(QPointer<MeetingNotesNavigator> self, QString notePath,
                                             QUuid request, NoteNavigationState snapshot);

    MeetingNotesWindowSession& session_;
    Models models_;
    MeetingNotesDestination destination_ = MeetingNotesDestination::Notes;
    std::optional<SummaryEvidenceTarget> summaryEvidenceTarget_;
    std::optional<QUuid> noteOpenRequestID_;
    QString settingsInitialCategory_ = QStringLiteral("general");
    QUuid settingsNavigationRequestID_ = QUuid::createUuid();
};

} // namespace corvel
