#pragma once

#include "assistant/SummaryEvidenceTarget.h"
#include "foundation/CancellationToken.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "notes/MeetingNotesDestination.h"
#include "notices/UpdateRequirement.h"
#include "ui/shared/AssistantMessageAllowance.h"
#include "ui/shared/MeetingNotesWindowEnvironment.h"
#include "ui/sidebar/MeetingNotesSidebarActions.h"
#include "ui/window/MeetingNotesDetailPage.h"
#include "ui/window/MeetingNotesGlobalSearchActions.h"
#include "ui/window/MeetingNotesWindowGate.h"
#include "ui/window/NoteNavigationState.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QStackedWidget;

namespace corvel {

class MeetingNotesConfirmationAlert;
class MeetingNotesNotePage;
class MeetingNotesPanes;
class MeetingNotesWindowSizeGuard;
struct MeetingNoteDetail;
struct MeetingNoteItem;

// The root of the meeting-notes window, the view of its session (the notes view model, audio player and
// skill store, and the work that runs while the window is open). It shows one of three gates: the update page
// while the service refuses this version and nothing records, else the welcome flow while it has a step, else
// the panes (sidebar, detail page, assistant column). Over them lies the global search; below them the
// accessible status line the announcer speaks through. It moves between the home list, a note, a pending
// meeting and the settings, answers the requests other parts leave in the window model (the newest wins; a
// note it no longer shows is never acted on), opens its session while it is open and closes it when it
// closes, asks before archiving or deleting, and carries the window's commands (Ctrl+K search, Ctrl+R reload,
// Ctrl+[ or Back home).
//
// The pages other parts provide are built by MeetingNotesWindowPages with this view; they read its
// state and call the operations below. Main thread.
class MeetingNotesView : public QWidget {
    Q_OBJECT

public:
    // The view owns `session` (made for this window by the composition root) and drops it with
    // itself; its pages are built over `environment`.
    MeetingNotesView(std::unique_ptr<MeetingNotesWindowSession> session,
                     const MeetingNotesWindowEnvironment& environment, QWidget* parent = nullptr);
    ~MeetingNotesView() override;

    // What the window was built with, and the session's parts.
    const MeetingNotesWindowEnvironment& environment() const { return environment_; }
    MeetingNotesWindowSession& session() const { return *session_; }
    MeetingNotesViewModel& notesModel() const { return session_->notesModel(); }
    MeetingNoteAudioPlayer& audioPlayer() const { return session_->audioPlayer(); }
    NuvraSkillStore& skillStore() const { return session_->skillStore(); }
    // The line the environment's announcer speaks through.
    QLabel* statusLabel() const { return statusLabel_; }
    // A key's text in the app language.
    QString localized(const char* key) const;

    // Derived values.
    std::optional<QString> currentOwner() const;
    bool hasAIEnhancement() const;
    std::optional<UpdateRequirement> blockingUpdateRequirement() const;
    MeetingNotesWindowGate gate() const;
    MeetingNotesDetailPage::Kind detailPage() const;
    bool isShowingFocusedDetail() const;
    NoteNavigationState noteNavigationState() const;
    std::optional<AssistantMessageAllowance> assistantMessageAllowance() const;

    // Window state.
    MeetingNotesDestination destination() const { return destination_; }
    const std::optional<SummaryEvidenceTarget>& summaryEvidenceTarget() const {
        return summaryEvidenceTarget_;
    }
    const QString& homeSearch() const { return homeSearch_; }
    bool isGlobalSearchPresented() const { return isGlobalSearchPresented_; }
    const std::optional<QUuid>& noteOpenRequestID() const { return noteOpenRequestID_; }
    // The settings page's first category ("general", "account", "notifications", "connectors") and
    // the id that makes the page start afresh on it.
    const QString& settingsInitialCategory() const { return settingsInitialCategory_; }
    const QUuid& settingsNavigationRequestID() const { return settingsNavigationRequestID_; }

    // Navigation.
    void openNote(const QString& id, bool inActiveScope);
    void openPendingMeeting(const QUuid& id);
    void showHome();
    void selectDestination(MeetingNotesDestination destination);
    void selectSettings(const QString& category);
    void selectGlobalSearchSettings(const QString& category);
    void showNote(const QString& path);
    void presentGlobalSearch();
    void dismissGlobalSearch();
    void setHomeSearch(const QString& query);
    void setSidebarCollapsed(bool collapsed);
    void setAssistantPanelOpen(bool open);
    void toggleAssistantPanel();
    // Shows the transcript at the moment an evidence link names and plays from there; false (and
    // nothing changes) when the link does not fit the note.
    bool openSummaryEvidenceLink(const QUrl& url, const MeetingNoteDetail& detail);
    void loadAudioForSelectedNote();

    // Sidebar actions that name the window itself.
    void openNotePath(const QString& path);
    void grantCapturePermission();
    std::optional<QString> createGroup(const QString& name);
    void assignNote(const MeetingNoteItem& note, const std::optional<QString>& groupID);

    // The actions of the sidebar's and the search panel's controls.
    MeetingNotesSidebarActions sidebarActions();
    MeetingNotesGlobalSearchActions globalSearchActions();

    // Pieces for the pages.
    QWidget* makeFocusedDetailTitlebar(QWidget* parent);
    QWidget* makeExpandSidebarButton(QWidget* parent);

    // Parts, for tests and hosts.
    QStackedWidget* gates() const { return gates_; }
    QStackedWidget* pages() const { return pages_; }
    QStackedWidget* assistantColumns() const { return assistantColumns_; }
    MeetingNotesPanes* panes() const { return panes_; }
    // The search layer, built the first time the search is presented or asked for.
    QWidget* globalSearchOverlay();
    QWidget* currentPage() const;
    // The page of `kind`; a page is built the first time it is shown or asked for.
    QWidget* pageWidget(MeetingNotesDetailPage::Kind kind);
    MeetingNotesConfirmationAlert* confirmationAlert() const { return alert_; }
    QAction* globalSearchAction() const { return globalSearchAction_; }
    QAction* refreshAction() const { return refreshAction_; }
    QAction* backAction() const { return backAction_; }
    // Index preparations started so far (the debounce ran out with a query).
    int globalSearchIndexRuns() const { return session_->globalSearchIndexRuns(); }

Q_SIGNALS:
    void destinationChanged();
    void summaryEvidenceTargetChanged();
    void homeSearchChanged();
    void globalSearchPresentedChanged();
    void settingsNavigationRequested();
    void detailPageChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void buildCommands();
    void wireModels();
    void refreshGate();
    void refreshPage();
    void landFocus(MeetingNotesDetailPage::Kind page);
    void landOnRecordButton();
    void rebuildSettingsPage();
    QWidget* notePage();
    void refreshNotePageRows();
    QWidget* settingsPage();
    QWidget* assistantColumn(MeetingNotesDetailPage::AssistantColumn column);
    void setDestination(MeetingNotesDestination destination);
    void setSummaryEvidenceTarget(const std::optional<SummaryEvidenceTarget>& target);
    void setGlobalSearchPresented(bool presented);
    void setScopeActive();
    void consumePendingSelection(bool isShowingNotes);
    void appear();
    void takeOpeningRequests();
    static QCoro::Task<void> resolveNoteOpen(QPointer<MeetingNotesView> self, QString notePath, QUuid request,
                                             NoteNavigationState snapshot);

    MeetingNotesWindowEnvironment environment_;
    std::unique_ptr<MeetingNotesWindowSession> session_;

    // State.
    MeetingNotesDestination destination_ = MeetingNotesDestination::Notes;
    std::optional<SummaryEvidenceTarget> summaryEvidenceTarget_;
    QString homeSearch_;
    std::optional<QUuid> noteOpenRequestID_;
    QString settingsInitialCategory_ = QStringLiteral("general");
    QUuid settingsNavigationRequestID_ = QUuid::createUuid();
    bool isGlobalSearchPresented_ = false;
    bool slidesSidebar_ = false;
    std::optional<MeetingNotesWindowGate> shownGate_;
    std::optional<QUuid> builtSettingsRequestID_;

    // Views.
    QStackedWidget* gates_ = nullptr;
    QWidget* updateSlot_ = nullptr;
    QWidget* welcomeSlot_ = nullptr;
    MeetingNotesPanes* panes_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QStackedWidget* assistantColumns_ = nullptr;
    QWidget* homePage_ = nullptr;
    QWidget* pendingPage_ = nullptr;
    QWidget* notePage_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QWidget* settingsPage_ = nullptr;
    QWidget* settingsContent_ = nullptr;
    MeetingNotesNotePage* noteBody_ = nullptr;
    QWidget* noteAssistant_ = nullptr;
    QWidget* loadingAssistant_ = nullptr;
    QWidget* pendingAssistant_ = nullptr;
    QWidget* searchOverlay_ = nullptr;
    QWidget* searchPanel_ = nullptr;
    // Where the keys were when the search opened: they go back there when it closes.
    QPointer<QWidget> searchReturnFocus_;
    QLabel* statusLabel_ = nullptr;
    MeetingNotesConfirmationAlert* alert_ = nullptr;
    MeetingNotesWindowSizeGuard* sizeGuard_ = nullptr;
    QAction* globalSearchAction_ = nullptr;
    QAction* refreshAction_ = nullptr;
    QAction* backAction_ = nullptr;
};

} // namespace corvel
