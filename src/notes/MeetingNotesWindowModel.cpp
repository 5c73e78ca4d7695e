/*
 * Holds at most one pending selection and one pending destination, each handed over once. A
 * request overwrites its slot and then publishes a new random id, so repeating the same request
 * still shows up as a change; the matching consume call empties the slot. Selection is the
 * conditional one: account and page are judged when it is taken, not when it is asked for.
 */
#include "notes/MeetingNotesWindowModel.h"

#include <utility>

namespace corvel {

MeetingNotesWindowModel::MeetingNotesWindowModel(const QString& recordingsFolderPath, QObject* parent)
    : QObject(parent)
    , recordingsFolderPath_(recordingsFolderPath)
    , selectionRequestID_(QUuid::createUuid())
    , mainListRefreshRequestID_(QUuid::createUuid())
    , hiddenListRefreshRequestID_(QUuid::createUuid())
    , refreshRequestID_(QUuid::createUuid())
    , destinationRequestID_(QUuid::createUuid())
    , budgets_(std::make_unique<SummaryDiscoveryBudgets>()) {}

void MeetingNotesWindowModel::setRecordingsFolderPath(const QString& path) {
    recordingsFolderPath_ = path;
    Q_EMIT recordingsFolderPathChanged();
}

void MeetingNotesWindowModel::setMainListRefreshRequestID(const QUuid& id) {
    mainListRefreshRequestID_ = id;
    Q_EMIT mainListRefreshRequestIDChanged();
}

void MeetingNotesWindowModel::setHiddenListRefreshRequestID(const QUuid& id) {
    hiddenListRefreshRequestID_ = id;
    Q_EMIT hiddenListRefreshRequestIDChanged();
}

void MeetingNotesWindowModel::requestSelection(const std::optional<QString>& path, bool onlyIfShowingNotes,
                                               const std::optional<QString>& ownerID) {
    // The request is in place before its id is published, so an observer reacting to the id finds it.
    pendingSelectionPath_ = path;
    pendingSelectionRequiresNotesPage_ = onlyIfShowingNotes;
    pendingSelectionOwnerID_ = ownerID;
    selectionRequestID_ = QUuid::createUuid();
    Q_EMIT selectionRequestIDChanged();
}

std::optional<QString>
MeetingNotesWindowModel::consumePendingSelection(const std::optional<QString>& currentOwnerID,
                                                 bool isShowingNotes) {
    // The account is checked before the page, so while the account is unknown even a
    // notes-page-only request is kept, whatever page is showing. For a request owned by "a", no
    // current owner leaves it in place, "b" drops it, and "a" goes on to the page check.
    if (pendingSelectionOwnerID_) {
        if (!currentOwnerID)
            return std::nullopt; // waits until the account is known
        if (*currentOwnerID != *pendingSelectionOwnerID_) {
            clearSelection();
            return std::nullopt;
        }
    }
    if (pendingSelectionRequiresNotesPage_ && !isShowingNotes) {
        clearSelection();
        return std::nullopt;
    }
    // Copied before the reset below wipes the stored path; a second call then finds nothing.
    std::optional<QString> path = pendingSelectionPath_;
    clearSelection();
    return path;
}

void MeetingNotesWindowModel::requestDestination(MeetingNotesDestination destination) {
    pendingDestination_ = destination;
    destinationRequestID_ = QUuid::createUuid();
    Q_EMIT destinationRequestIDChanged();
}

std::optional<MeetingNotesDestination> MeetingNotesWindowModel::consumePendingDestination() {
    // The exchange reads and empties the slot in one step, so one request cannot be acted on
    // twice.
    return std::exchange(pendingDestination_, std::nullopt);
}

std::optional<QString> MeetingNotesWindowModel::consumePendingRefreshPath() {
    return std::exchange(pendingRefreshPath_, std::nullopt);
}

void MeetingNotesWindowModel::clearSelection() {
    pendingSelectionPath_.reset();
    pendingSelectionOwnerID_.reset();
    pendingSelectionRequiresNotesPage_ = false;
}

} // namespace corvel
