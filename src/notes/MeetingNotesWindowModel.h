#pragma once

#include "notes/MeetingNotesDestination.h"
#include "notes/SummaryDiscoveryBudgets.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace corvel {

// The mailbox through which the rest of the app asks the meeting-notes window to select a note,
// show a page or reload a list, without holding its views: a caller stores its request, then a
// fresh request id is published; the window takes the request when it sees the id change or when
// it opens. Also carries the recordings folder path and the summary-discovery budgets that must
// outlive the notes view model. One instance for the app's life; main thread only.
class MeetingNotesWindowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString recordingsFolderPath READ recordingsFolderPath WRITE setRecordingsFolderPath NOTIFY
                   recordingsFolderPathChanged)
    Q_PROPERTY(QUuid selectionRequestID READ selectionRequestID NOTIFY selectionRequestIDChanged)
    Q_PROPERTY(QUuid mainListRefreshRequestID READ mainListRefreshRequestID WRITE setMainListRefreshRequestID
                   NOTIFY mainListRefreshRequestIDChanged)
    Q_PROPERTY(QUuid hiddenListRefreshRequestID READ hiddenListRefreshRequestID WRITE
                   setHiddenListRefreshRequestID NOTIFY hiddenListRefreshRequestIDChanged)
    Q_PROPERTY(QUuid refreshRequestID READ refreshRequestID NOTIFY refreshRequestIDChanged)
    Q_PROPERTY(QUuid destinationRequestID READ destinationRequestID NOTIFY destinationRequestIDChanged)

public:
    explicit MeetingNotesWindowModel(const QString& recordingsFolderPath, QObject* parent = nullptr);

    QString recordingsFolderPath() const { return recordingsFolderPath_; }
    QUuid selectionRequestID() const { return selectionRequestID_; }
    QUuid mainListRefreshRequestID() const { return mainListRefreshRequestID_; }
    QUuid hiddenListRefreshRequestID() const { return hiddenListRefreshRequestID_; }
    QUuid refreshRequestID() const { return refreshRequestID_; }
    QUuid destinationRequestID() const { return destinationRequestID_; }
    // The one shared budget table; lives as long as this model.
    SummaryDiscoveryBudgets& selectedSummaryDiscoveryBudgets() const { return *budgets_; }

    // Every assignment is announced, also an equal one (a published field).
    void setRecordingsFolderPath(const QString& path);
    void setMainListRefreshRequestID(const QUuid& id);
    void setHiddenListRefreshRequestID(const QUuid& id);
    // Shorthands that publish a fresh random id.
    void requestMainListRefresh() { setMainListRefreshRequestID(QUuid::createUuid()); }
    void requestHiddenListRefresh() { setHiddenListRefreshRequestID(QUuid::createUuid()); }

    // Replaces any selection not yet taken. `ownerID` absent means any account. An absent `path`
    // asks for no note: the window takes nothing and stays where it is.
    void requestSelection(const std::optional<QString>& path, bool onlyIfShowingNotes,
                          const std::optional<QString>& ownerID);
    // The path to select now, or nothing. A request for another account is dropped; one waiting for
    // an unknown account stays; a notes-page-only request taken elsewhere is dropped.
    std::optional<QString> consumePendingSelection(const std::optional<QString>& currentOwnerID,
                                                   bool isShowingNotes);
    void requestDestination(MeetingNotesDestination destination);
    std::optional<MeetingNotesDestination> consumePendingDestination();
    std::optional<QString> consumePendingRefreshPath();

Q_SIGNALS:
    void recordingsFolderPathChanged();
    void selectionRequestIDChanged();
    void mainListRefreshRequestIDChanged();
    void hiddenListRefreshRequestIDChanged();
    void refreshRequestIDChanged();
    void destinationRequestIDChanged();

private:
    void clearSelection();

    QString recordingsFolderPath_;
    QUuid selectionRequestID_;
    QUuid mainListRefreshRequestID_;
    QUuid hiddenListRefreshRequestID_;
    QUuid refreshRequestID_;
    QUuid destinationRequestID_;
    std::unique_ptr<SummaryDiscoveryBudgets> budgets_;
    std::optional<QString> pendingSelectionPath_;
    std::optional<QString> pendingSelectionOwnerID_;
    bool pendingSelectionRequiresNotesPage_ = false;
    std::optional<QString> pendingRefreshPath_;
    std::optional<MeetingNotesDestination> pendingDestination_;
};

} // namespace corvel
