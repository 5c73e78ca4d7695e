#pragma once

#include "meetingnotes/MeetingNotesNavigator.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "ui/window/MeetingNotesDetailPage.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"
#include "ui/window/MeetingNotesWindowParts.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QStackedWidget;

namespace corvel {

class MeetingNotesConfirmationAlert;
class MeetingNotesGlobalSearchPanel;
class MeetingNotesNotePage;
class MeetingNotesPanes;
class MeetingNotesWindowSizeGuard;
struct MeetingNoteDetail;

// The root of the meeting-notes window, the view of its session (the notes view model, audio player and
// skill store, and the work that runs while the window is open). It shows one of three gates: the update page
// while the service refuses this version and nothing records, else the welcome flow while it has a step, else
// the panes (sidebar, detail page, assistant column). Over them lies the global search; below them the
// accessible status line the announcer speaks through. Where it is (home list, a note, a pending meeting,
// the settings) and which gate it shows are its navigator's (MeetingNotesNavigator): the view follows it,
// shows the page it names, opens its session while it is open and closes it when it closes, asks before
// archiving or deleting, and carries the window's commands (Ctrl+K search, Ctrl+R reload, Ctrl+[ or Back
// home).
//
// The pages other parts provide are built by MeetingNotesWindowPages from the window's parts (the
// environment, the session, the navigator); none of them reads this view. Main thread.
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
    MeetingNotesDetailPage::Kind detailPage() const;
    bool isShowingFocusedDetail() const;

    // Where the window is (see MeetingNotesNavigator).
    MeetingNotesNavigator& navigator() const { return *navigator_; }
    std::optional<UpdateRequirement> blockingUpdateRequirement() const {
        return navigator_->blockingUpdateRequirement();
    }
    MeetingNotesWindowGate gate() const { return navigator_->gate(); }
    NoteNavigationState noteNavigationState() const { return navigator_->noteNavigationState(); }
    std::optional<AssistantMessageAllowance> assistantMessageAllowance() const {
        return navigator_->assistantMessageAllowance();
    }
    MeetingNotesDestination destination() const { return navigator_->destination(); }
    const std::optional<SummaryEvidenceTarget>& summaryEvidenceTarget() const {
        return navigator_->summaryEvidenceTarget();
    }
    const std::optional<QUuid>& noteOpenRequestID() const { return navigator_->noteOpenRequestID(); }
    const QString& settingsInitialCategory() const { return navigator_->settingsInitialCategory(); }
    const QUuid& settingsNavigationRequestID() const { return navigator_->settingsNavigationRequestID(); }

    // Window state.
    const QString& homeSearch() const { return homeSearch_; }
    bool isGlobalSearchPresented() const { return isGlobalSearchPresented_; }

    // Navigation.
    void openNote(const QString& id, bool inActiveScope) { navigator_->openNote(id, inActiveScope); }
    void openPendingMeeting(const QUuid& id) { navigator_->openPendingMeeting(id); }
    void showHome() { navigator_->showHome(); }
    void selectDestination(MeetingNotesDestination destination) {
        navigator_->selectDestination(destination);
    }
    void selectSettings(const QString& category) { navigator_->selectSettings(category); }
    void selectGlobalSearchSettings(const QString& category);
    void showNote(const QString& path) { navigator_->showNote(path); }
    void presentGlobalSearch();
    void dismissGlobalSearch();
    void setHomeSearch(const QString& query);
    void setSidebarCollapsed(bool collapsed);
    void setAssistantPanelOpen(bool open);
    void toggleAssistantPanel();
    bool openSummaryEvidenceLink(const QUrl& url, const MeetingNoteDetail& detail) {
        return navigator_->openSummaryEvidenceLink(url, detail);
    }
    void loadAudioForSelectedNote();
    void openNotePath(const QString& path) { navigator_->openNotePath(path); }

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
    void homeSearchChanged();
    void globalSearchPresentedChanged();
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
    // Where the keys go as the search closes: back where they were (Escape, a click on the scrim), or
    // on to the page a chosen result opens, which lands them itself.
    enum class SearchExit : std::uint8_t { keysGoBack, keysGoOnward };
    void setGlobalSearchPresented(bool presented, SearchExit exit = SearchExit::keysGoBack);
    void closeGlobalSearch(SearchExit exit);
    void bindGlobalSearch(MeetingNotesGlobalSearchPanel& panel);
    void appear();

    MeetingNotesWindowEnvironment environment_;
    std::unique_ptr<MeetingNotesWindowSession> session_;
    // Goes before the session it reads.
    std::unique_ptr<MeetingNotesNavigator> navigator_;
    // What the pages are built from.
    MeetingNotesWindowParts parts_;

    // State.
    QString homeSearch_;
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
