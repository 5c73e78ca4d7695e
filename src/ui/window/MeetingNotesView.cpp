/*
 * Builds the widgets of the meeting-notes window once and then keeps them in step with the models.
 * Signals from the navigator, the notes model and the preferences end in two refresh functions:
 * refreshGate() swaps the content of the outer stack, and refreshPage() works out the detail page,
 * assistant column and sidebar again from current state. Pages other than home, the assistant
 * columns and the search layer are built on first use and kept in member pointers. A page change
 * also moves the keyboard focus, which the search layer hands back or lets go when it closes. The
 * constructor has to build views, then commands, then connections, because the refresh functions
 * use the widgets and actions without checking them for null.
 */
#include "ui/window/MeetingNotesView.h"

#include "account/AccountModel.h"
#include "audio/PermissionManager.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "meetingnotes/SettingsCategory.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppUpdater.h"
#include "notices/AppVersion.h"
#include "platform/DesktopReduceMotion.h"
#include "platform/ExternalURLOpener.h"
#include "recording/RecordingViewModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/detail/EditableTitleView.h"
#include "ui/onboarding/WelcomeFlowView.h"
#include "ui/settings/SettingsNavigationRow.h"
#include "ui/settings/SettingsView.h"
#include "ui/shared/UpdateRequiredView.h"
#include "ui/sidebar/MeetingNotesGlobalSearchPanel.h"
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"
#include "ui/sidebar/MeetingNotesRecordingButton.h"
#include "ui/window/MeetingNotesConfirmationAlert.h"
#include "ui/window/MeetingNotesGlobalSearchLayer.h"
#include "ui/window/MeetingNotesNotePage.h"
#include "ui/window/MeetingNotesPaneDivider.h"
#include "ui/window/MeetingNotesPanes.h"
#include "ui/window/MeetingNotesWindowPages.h"
#include "ui/window/MeetingNotesWindowSizeGuard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvel {

namespace {

// A page under the focused-detail title bar.
QWidget* titledPage(const MeetingNotesWindowParts& parts, QWidget* content, const char* name,
                    QWidget* parent) {
    auto* page = new QWidget(parent); // owned by parent
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The title bar keeps its own height; the content below it has stretch 1 and takes what is
    // left.
    layout->addWidget(MeetingNotesWindowPages::focusedDetailTitlebar(parts, page));
    content->setParent(page);
    layout->addWidget(content, 1);
    return page;
}

// Paints the page colour behind a stack of pages.
class CanvasStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::canvas, palette()));
        QStackedWidget::paintEvent(event);
    }
};

// The first control of `page` a Tab would reach, or null when it has none.
QWidget* firstControl(QWidget& page) {
    // Qt's focus chain is a ring through the whole window, so the walk can leave the page and come
    // back. It ends when it meets `page` again, and the ancestor test drops the widgets it passes
    // outside.
    for (QWidget* widget = page.nextInFocusChain(); widget != nullptr && widget != &page;
         widget = widget->nextInFocusChain()) {
        // isVisibleTo() asks whether the control would show if the page did, so this also works on
        // a page that is not on screen yet. A control with a focus proxy is passed over, because
        // its focus would go to the proxy.
        if (page.isAncestorOf(widget) && widget->isVisibleTo(&page) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->focusProxy() == nullptr) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

// Members are initialised in the order the header declares them, not the order written here: the
// navigator needs the session, and parts_ needs both. Keep those declarations in that order.
// `environment.defaults` must not be null, since building the views already dereferences it; the
// preferences, pending meetings and updater may be null and are checked where they are used.
MeetingNotesView::MeetingNotesView(std::unique_ptr<MeetingNotesWindowSession> session,
                                   const MeetingNotesWindowEnvironment& environment, QWidget* parent)
    : QWidget(parent)
    , environment_(environment)
    , session_(std::move(session))
    , navigator_(std::make_unique<MeetingNotesNavigator>(
          *session_, MeetingNotesNavigator::Models{environment.windowModel, environment.pendingMeetings,
                                                   environment.account, environment.recordingStatus}))
    , parts_{environment_, *session_, *navigator_} {
    setObjectName(QStringLiteral("MeetingNotesView"));
    setMinimumSize(MeetingNotesPaneWidths::kWindowMinimumWidth, MeetingNotesPaneWidths::kWindowMinimumHeight);
    buildViews();
    buildCommands();
    wireModels();
    refreshGate();
    refreshPage();
}

// The widgets are deleted by hand because the members, session and navigator included, are
// destroyed before QWidget's own destructor would get to the children.
MeetingNotesView::~MeetingNotesView() {
    // The session's work stops while the pages that follow it are still there, and nothing it does
    // from here on reaches the window.
    if (session_->isOpen()) {
        session_->close();
    }
    // The view and the navigator are both cut off from the session's own signals before any widget
    // is deleted, so no refresh started by them can run over half-deleted pages.
    disconnect(session_.get(), nullptr, this, nullptr);
    disconnect(session_.get(), nullptr, navigator_.get(), nullptr);
    delete alert_;
    alert_ = nullptr;
    // The pages hold this view and its models: they go before the models do.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// ---- construction --------------------------------------------------------------------------------

void MeetingNotesView::buildViews() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    gates_ = new CanvasStack(this);
    gates_->setObjectName(QStringLiteral("MeetingNotesGates"));
    updateSlot_ = new QWidget(gates_);
    updateSlot_->setObjectName(QStringLiteral("UpdateRequiredSlot"));
    // A layout created with a widget as its parent installs itself on that widget. refreshGate()
    // relies on both slots having one, as it empties and fills them through layout().
    new QVBoxLayout(updateSlot_);
    updateSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    welcomeSlot_ = new QWidget(gates_);
    welcomeSlot_->setObjectName(QStringLiteral("WelcomeFlowSlot"));
    new QVBoxLayout(welcomeSlot_);
    welcomeSlot_->layout()->setContentsMargins(0, 0, 0, 0);

    sidebar_ = MeetingNotesWindowPages::navigationSidebar(parts_, nullptr);
    // The factory hands back a plain QWidget, so the search signal is connected only when it
    // really is the navigation sidebar.
    if (auto* const sidebar = qobject_cast<MeetingNotesNavigationSidebar*>(sidebar_); sidebar != nullptr) {
        connect(sidebar, &MeetingNotesNavigationSidebar::searchRequested, this,
                &MeetingNotesView::presentGlobalSearch);
    }
    // These two stacks start without a parent and are handed to the panes a few lines down.
    pages_ = new CanvasStack();
    pages_->setObjectName(QStringLiteral("MeetingNotesDetailPages"));
    assistantColumns_ = new CanvasStack();
    assistantColumns_->setObjectName(QStringLiteral("MeetingNotesAssistantColumn"));
    panes_ = new MeetingNotesPanes(sidebar_, pages_, assistantColumns_, *environment_.defaults, gates_);
    gates_->addWidget(updateSlot_);
    gates_->addWidget(welcomeSlot_);
    gates_->addWidget(panes_);
    root->addWidget(gates_, 1);

    // The home list is what a start shows. Every other page, the assistant columns and the search are
    // built the first time they are shown (or asked for): a start pays for none of them, and none
    // follows the models while nobody has looked at it.
    homePage_ = MeetingNotesWindowPages::homePane(parts_, pages_);
    // The first widget added to a QStackedWidget becomes the current one. A window that starts on
    // the home list therefore sees no page change in its first refreshPage(), which moves no focus
    // and emits no detailPageChanged().
    pages_->addWidget(homePage_);

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("MeetingNotesStatusLabel"));
    // Plain text keeps Qt from reading an announced title that contains markup as rich text.
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setAccessibleName(localized("meeting_notes_status"));
    // With no height the label takes no room in the window, yet it is not hidden, so it stays in
    // the accessibility tree.
    statusLabel_->setFixedHeight(0);
    root->addWidget(statusLabel_);

    alert_ = new MeetingNotesConfirmationAlert(notesModel(), *environment_.defaults, *this);
    sizeGuard_ = new MeetingNotesWindowSizeGuard(
        *this,
        QSize(MeetingNotesPaneWidths::kWindowMinimumWidth, MeetingNotesPaneWidths::kWindowMinimumHeight),
        environment_.activity, this);
}

void MeetingNotesView::buildCommands() {
    globalSearchAction_ = new QAction(this);
    globalSearchAction_->setObjectName(QStringLiteral("global_search_command"));
    globalSearchAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // Window context lets the shortcut fire wherever the focus is inside this window, not just
    // when this view itself has it.
    globalSearchAction_->setShortcutContext(Qt::WindowShortcut);
    connect(globalSearchAction_, &QAction::triggered, this, &MeetingNotesView::presentGlobalSearch);

    refreshAction_ = new QAction(this);
    refreshAction_->setObjectName(QStringLiteral("refresh"));
    refreshAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    refreshAction_->setShortcutContext(Qt::WindowShortcut);
    connect(refreshAction_, &QAction::triggered, this, [this] { notesModel().reloadNotes(); });

    backAction_ = new QAction(this);
    backAction_->setObjectName(QStringLiteral("meeting_notes_back_home"));
    // Two sequences for one command: the bracket shortcut and the platform's standard Back key.
    // refreshPage() enables or disables both together through the action.
    backAction_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), QKeySequence(QKeySequence::Back)});
    backAction_->setShortcutContext(Qt::WindowShortcut);
    connect(backAction_, &QAction::triggered, this, &MeetingNotesView::showHome);

    // An action's shortcut works only once the action belongs to a widget, so this call is what
    // makes the keys live.
    addActions({globalSearchAction_, refreshAction_, backAction_});
    // The texts set here are set again in wireModels() when the app language changes; a new
    // command needs its text in both places.
    globalSearchAction_->setText(localized("global_search_command"));
    refreshAction_->setText(localized("refresh"));
    backAction_->setText(localized("meeting_notes_back_home"));
    // A text field takes Ctrl+K for itself (delete to the end of the line); the window's search wins.
    qApp->installEventFilter(this);
}

void MeetingNotesView::wireModels() {
    const MeetingNotesWindowEnvironment& env = environment_;
    MeetingNotesViewModel* const model = &session_->notesModel();

    // Connected before followModels() runs, so that anything the navigator emits from then on
    // already reaches the view.
    connect(navigator_.get(), &MeetingNotesNavigator::gateInputsChanged, this,
            &MeetingNotesView::refreshGate);
    connect(navigator_.get(), &MeetingNotesNavigator::routeChanged, this, &MeetingNotesView::refreshPage);
    navigator_->followModels();
    if (env.preferences != nullptr) {
        connect(env.preferences, &AppPreferencesModel::isSidebarCollapsedChanged, this, [this] {
            // The column slides in or out unless the desktop asks for less motion.
            const DesktopReduceMotion* motion = environment_.reduceMotion;
            // The flag is true for just the one refreshPage() below, which passes it to
            // setSidebarShown(). Refreshes from other causes find it false and do not ask for a
            // slide. A view that is not visible does not slide either, and a missing motion
            // setting counts as motion allowed.
            slidesSidebar_ = isVisible() && (motion == nullptr || !motion->reduceMotion());
            refreshPage();
            slidesSidebar_ = false;
        });
        connect(env.preferences, &AppPreferencesModel::isAssistantPanelOpenChanged, this,
                &MeetingNotesView::refreshPage);
    }
    // The choice of page depends on whether a meeting is selected and still listed, so a change in
    // the list can change the page.
    if (env.pendingMeetings != nullptr) {
        connect(env.pendingMeetings, &PendingMeetingsModel::meetingsChanged, this,
                &MeetingNotesView::refreshPage);
    }

    // The session follows the newly selected detail first, and the page is refreshed after that.
    connect(model, &MeetingNotesViewModel::selectedDetailChanged, this, [this] {
        session_->followSelectedDetail();
        refreshPage();
    });
    // detailPage() also asks whether the selected note is listed, so a reload of the list can
    // switch pages without a new selection.
    connect(model, &MeetingNotesViewModel::notesChanged, this, &MeetingNotesView::refreshPage);
    connect(model, &MeetingNotesViewModel::selectedTabChanged, this, &MeetingNotesView::refreshPage);
    // The loading page's assistant placeholder stands only while the load runs.
    connect(model, &MeetingNotesViewModel::isLoadingSelectedContentChanged, this,
            &MeetingNotesView::refreshPage);
    followAppLanguage(*env.defaults, this, [this] {
        globalSearchAction_->setText(localized("global_search_command"));
        refreshAction_->setText(localized("refresh"));
        backAction_->setText(localized("meeting_notes_back_home"));
        statusLabel_->setAccessibleName(localized("meeting_notes_status"));
    });
}

// ---- derived values ----------------------------------------------------------------------------

QString MeetingNotesView::localized(const char* key) const {
    // The key is read as Latin-1, so keys should stay plain ASCII.
    return LocalizationSupport::localizedString(QString::fromLatin1(key), *environment_.defaults);
}

std::optional<QString> MeetingNotesView::currentOwner() const {
    return session_->currentOwner();
}

bool MeetingNotesView::hasAIEnhancement() const {
    return session_->hasAIEnhancement();
}

// Gathers the facts and leaves the decision to choose(). Nothing is cached, so the answer is
// current even when the stack has not been refreshed yet.
MeetingNotesDetailPage::Kind MeetingNotesView::detailPage() const {
    MeetingNotesDetailPage::Inputs inputs;
    inputs.destination = navigator_->destination();
    if (const PendingMeetingsModel* pending = environment_.pendingMeetings) {
        // A selected ID and a listed meeting are separate facts: an ID can stay selected when the
        // list holds no meeting for it. The selected note below is treated the same way. Without a
        // pending-meetings model both inputs keep their initial values.
        inputs.hasSelectedMeetingID = pending->selectedMeetingID().has_value();
        inputs.selectedMeetingIsListed = pending->selectedMeeting().has_value();
    }
    inputs.hasSelectedNoteID = notesModel().selectedNoteID().has_value();
    inputs.hasSelectedDetail = notesModel().selectedDetail().has_value();
    inputs.selectedNoteIsListed = notesModel().selectedNote().has_value();
    return MeetingNotesDetailPage::choose(inputs);
}

// Of the kinds pageWidget() handles, this leaves the note, the loading page and the pending
// meeting.
bool MeetingNotesView::isShowingFocusedDetail() const {
    return detailPage() != MeetingNotesDetailPage::Kind::home &&
           detailPage() != MeetingNotesDetailPage::Kind::settings;
}

QWidget* MeetingNotesView::currentPage() const {
    // What the stack shows now, which can lag behind detailPage() until the next refreshPage().
    return pages_->currentWidget();
}

// Asking for a page builds it but does not show it; only refreshPage() switches the stack.
QWidget* MeetingNotesView::pageWidget(MeetingNotesDetailPage::Kind kind) {
    switch (kind) {
    case MeetingNotesDetailPage::Kind::settings:
        // This may be just the title bar: rebuildSettingsPage() adds the settings below it, and
        // refreshPage() calls that first.
        return settingsPage();
    case MeetingNotesDetailPage::Kind::pendingMeeting:
        if (pendingPage_ == nullptr) {
            pendingPage_ = titledPage(parts_, MeetingNotesWindowPages::pendingMeetingPage(parts_, nullptr),
                                      "MeetingNotesPendingMeetingPage", pages_);
            pages_->addWidget(pendingPage_);
        }
        return pendingPage_;
    case MeetingNotesDetailPage::Kind::note:
        return notePage();
    case MeetingNotesDetailPage::Kind::loading:
        if (loadingPage_ == nullptr) {
            loadingPage_ = titledPage(parts_, MeetingNotesWindowPages::loadingPane(parts_, nullptr),
                                      "MeetingNotesLoadingPage", pages_);
            pages_->addWidget(loadingPage_);
        }
        return loadingPage_;
    case MeetingNotesDetailPage::Kind::home:
        break;
    }
    return homePage_;
}

QWidget* MeetingNotesView::notePage() {
    if (notePage_ == nullptr) {
        // The body is kept apart from its titled wrapper, because later row refreshes go to the
        // body while the stack holds the wrapper.
        noteBody_ = MeetingNotesWindowPages::notePage(parts_, nullptr);
        notePage_ = titledPage(parts_, noteBody_, "MeetingNotesNotePage", pages_);
        pages_->addWidget(notePage_);
        refreshNotePageRows();
    }
    return notePage_;
}

// refreshPage() calls this for whatever page is showing, so it must do nothing until the note page
// exists.
void MeetingNotesView::refreshNotePageRows() {
    if (notePage_ == nullptr) {
        return;
    }
    noteBody_->refreshRows();
}

// Builds only the lasting frame with the title bar. The content is replaced on a new settings
// request, so titledPage(), which takes its content once, does not fit here.
QWidget* MeetingNotesView::settingsPage() {
    if (settingsPage_ == nullptr) {
        settingsPage_ = new QWidget(pages_);
        settingsPage_->setObjectName(QStringLiteral("MeetingNotesSettingsPage"));
        auto* settingsLayout = new QVBoxLayout(settingsPage_);
        settingsLayout->setContentsMargins(0, 0, 0, 0);
        settingsLayout->setSpacing(0);
        settingsLayout->addWidget(MeetingNotesWindowPages::focusedDetailTitlebar(parts_, settingsPage_));
        pages_->addWidget(settingsPage_);
    }
    return settingsPage_;
}

QWidget* MeetingNotesView::assistantColumn(MeetingNotesDetailPage::AssistantColumn column) {
    // `slot` is a reference to one of the three member pointers, so the widget built here is
    // remembered for the next call.
    const auto builtOnce = [this, column](QWidget*& slot) {
        if (slot == nullptr) {
            slot = MeetingNotesWindowPages::assistantColumn(parts_, column, assistantColumns_);
            assistantColumns_->addWidget(slot);
        }
        return slot;
    };
    switch (column) {
    case MeetingNotesDetailPage::AssistantColumn::noteAssistant:
        return builtOnce(noteAssistant_);
    case MeetingNotesDetailPage::AssistantColumn::loadingPlaceholder:
        return builtOnce(loadingAssistant_);
    case MeetingNotesDetailPage::AssistantColumn::pendingAssistant:
        return builtOnce(pendingAssistant_);
    // Null tells refreshPage() to leave the column stack as it is; it then hides the whole
    // assistant pane.
    case MeetingNotesDetailPage::AssistantColumn::none:
        break;
    }
    return nullptr;
}

QWidget* MeetingNotesView::globalSearchOverlay() {
    if (searchOverlay_ == nullptr) {
        auto* overlay = new MeetingNotesGlobalSearchLayer(this);
        // An explicit hide keeps the layer from appearing by itself: Qt shows a child that was not
        // explicitly hidden when its parent is first shown.
        overlay->hide();
        connect(overlay, &MeetingNotesGlobalSearchLayer::dismissRequested, this,
                &MeetingNotesView::dismissGlobalSearch);
        searchOverlay_ = overlay;
        MeetingNotesGlobalSearchPanel* const panel =
            MeetingNotesWindowPages::globalSearchPanel(parts_, overlay);
        // The layer is given the widget the panel sits in, not the panel, and the focus calls in
        // setGlobalSearchPresented() go to that widget too.
        searchPanel_ = panel->parentWidget();
        overlay->setPanel(searchPanel_);
        bindGlobalSearch(*panel);
        // No layout manages the layer. It gets the view's full rectangle here, on each opening or
        // closing, and in resizeEvent().
        overlay->setGeometry(rect());
    }
    return searchOverlay_;
}

// ---- gates and pages ---------------------------------------------------------------------------

void MeetingNotesView::refreshGate() {
    // An equal gate returns early, so a repeated signal does not tear down a welcome step the user
    // is in. shownGate_ is empty at first and equals no gate, so the first call goes through.
    const MeetingNotesWindowGate chosen = navigator_->gate();
    if (shownGate_ == chosen) {
        return;
    }
    // Read before shownGate_ is overwritten. It is false on the first call, so a starting window
    // is not given focus from here.
    const bool leavesWelcome = shownGate_ && shownGate_->kind == MeetingNotesWindowGate::Kind::welcome;
    shownGate_ = chosen;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted. It
    // returns null on an empty layout, which ends the loop.
    const auto clear = [](QWidget* slot) {
        while (QLayoutItem* item = slot->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    };
    clear(updateSlot_);
    clear(welcomeSlot_);
    switch (chosen.kind) {
    case MeetingNotesWindowGate::Kind::updateRequired: {
        const MeetingNotesWindowEnvironment& env = environment_;
        // The requirement must be set for this kind of gate. Without an updater or a link opener
        // the slot is shown empty.
        if (env.updater != nullptr && env.urlOpener != nullptr) {
            const MeetingNotesNavigator::UpdateAddresses addresses = navigator_->updateAddresses();
            updateSlot_->layout()->addWidget(new UpdateRequiredView(
                *chosen.requirement, AppVersion::current(), addresses.updateURL, *env.updater, *env.urlOpener,
                addresses.serviceURL, *env.defaults, updateSlot_));
        }
        gates_->setCurrentWidget(updateSlot_);
        break;
    }
    case MeetingNotesWindowGate::Kind::welcome: {
        // The step must be set for this kind of gate, as it is dereferenced without a check.
        QWidget* const flow = MeetingNotesWindowPages::welcomeFlow(parts_, *chosen.welcomeStep, welcomeSlot_);
        welcomeSlot_->layout()->addWidget(flow);
        gates_->setCurrentWidget(welcomeSlot_);
        // The user moved on (signed in): the next step opens with its first control focused, as the
        // flow's own steps do.
        if (auto* const welcome = qobject_cast<WelcomeFlowView*>(flow); welcome != nullptr && leavesWelcome) {
            welcome->focusCurrentStep();
        }
        break;
    }
    case MeetingNotesWindowGate::Kind::layout:
        // Asked before the panes show, the button takes the focus as they do, before the panes would
        // give it to their first control.
        if (leavesWelcome) {
            landOnRecordButton();
        }
        gates_->setCurrentWidget(panes_);
        break;
    }
}

void MeetingNotesView::landOnRecordButton() {
    // Signed in and through the first run, the user meets the window on what it is for.
    const MeetingNotesRecordingButton* const recording = sidebar_->findChild<MeetingNotesRecordingButton*>();
    // The panes may not be on screen yet, so visibility is asked relative to them; isVisible()
    // would be false for a usable button. If the button is missing, hidden or disabled, the first
    // control in the panes' tab order takes the focus instead.
    QWidget* const record = recording != nullptr ? recording->recordButton() : nullptr;
    if (record != nullptr && record->isVisibleTo(panes_) && record->isEnabled()) {
        KeyboardFocusRing::land(record);
    } else if (const QList<QWidget*> order = panes_->tabOrder(); !order.isEmpty()) {
        KeyboardFocusRing::land(order.constFirst());
    }
}

// Works everything out again from current state, so many signals can share it and an extra call
// does little. Keep it that way: it also runs for changes that leave the page as it was.
void MeetingNotesView::refreshPage() {
    const MeetingNotesDetailPage::Kind page = detailPage();
    // The content has to be there before landFocus() looks for its selected row.
    if (page == MeetingNotesDetailPage::Kind::settings) {
        rebuildSettingsPage();
    }
    QWidget* const widget = pageWidget(page);
    // Compares widgets, not notes. Going straight from one note to another keeps the same note
    // page, so the focus stays and detailPageChanged() is not emitted; going from home to a note
    // does both.
    const bool changed = pages_->currentWidget() != widget;
    pages_->setCurrentWidget(widget);

    const bool assistantOpen =
        environment_.preferences != nullptr && environment_.preferences->isAssistantPanelOpen();
    const MeetingNotesDetailPage::AssistantColumn column =
        MeetingNotesDetailPage::assistantColumn(page, assistantOpen, notesModel().isLoadingSelectedContent());
    if (QWidget* const shownColumn = assistantColumn(column); shownColumn != nullptr) {
        assistantColumns_->setCurrentWidget(shownColumn);
    }
    panes_->setAssistantShown(column != MeetingNotesDetailPage::AssistantColumn::none);
    // Without preferences the sidebar shows and the assistant stays closed.
    panes_->setSidebarShown(environment_.preferences == nullptr ||
                                !environment_.preferences->isSidebarCollapsed(),
                            slidesSidebar_);
    refreshNotePageRows();
    backAction_->setEnabled(MeetingNotesDetailPage::isFocused(page));
    // Comes last, so focus rules and listeners see the new page with its columns already set.
    if (changed) {
        landFocus(page);
        Q_EMIT detailPageChanged();
    }
}

void MeetingNotesView::landFocus(MeetingNotesDetailPage::Kind page) {
    using Kind = MeetingNotesDetailPage::Kind;
    // Home and the loading page leave the focus alone. When a note replaces the loading page, that
    // is a page change of its own and places the focus then.
    if (page != Kind::note && page != Kind::pendingMeeting && page != Kind::settings) {
        return;
    }
    // The user's place is kept when it is still in view beside the page (the assistant, say); the page
    // takes it from the sidebar that opened it, from the page it replaces and from nowhere, and never
    // leaves it to whatever comes next in the chain (a divider).
    QWidget* const focused = window()->focusWidget();
    const bool placeKept = focused != nullptr && focused->isVisible() && !sidebar_->isAncestorOf(focused) &&
                           !pages_->isAncestorOf(focused) &&
                           qobject_cast<MeetingNotesPaneDivider*>(focused) == nullptr;
    // The record button opened the meeting's page and now stops what it started: a second press of
    // the same key must stop the recording, not act on the page. Once stopped, the page turns into the
    // meeting's note by itself, later: the keys stay where the user left them.
    const MeetingNotesRecordingButton* const recording = sidebar_->findChild<MeetingNotesRecordingButton*>();
    const bool onRecordButton = page != Kind::settings && focused != nullptr && recording != nullptr &&
                                focused == recording->recordButton() && focused->isVisible();
    if (placeKept || onRecordButton) {
        return;
    }
    QWidget* const shown = pageWidget(page);
    QWidget* target = nullptr;
    // The preferred target is the title button on a note and the selected category's row in the
    // settings. A pending meeting has none and goes to the first control.
    if (page == Kind::note) {
        if (const auto* title = shown->findChild<EditableTitleView*>()) {
            target = title->titleButton();
        }
    } else if (page == Kind::settings) {
        if (const auto* settings = shown->findChild<SettingsView*>()) {
            target = settings->row(settings->selectedCategory());
        }
    }
    // Covers a preferred control that is absent, hidden within the page or disabled.
    if (target == nullptr || !target->isVisibleTo(shown) || !target->isEnabled()) {
        target = firstControl(*shown);
    }
    KeyboardFocusRing::land(target);
}

void MeetingNotesView::rebuildSettingsPage() {
    // refreshPage() comes here on each refresh while the settings show. Rebuilding only for a new
    // request ID keeps what the user is doing there through unrelated model changes.
    if (builtSettingsRequestID_ == navigator_->settingsNavigationRequestID() && settingsContent_ != nullptr) {
        return;
    }
    builtSettingsRequestID_ = navigator_->settingsNavigationRequestID();
    // A deleted widget leaves its layout by itself, so the new content takes the place under the
    // title bar. On the first build the pointer is null and the delete does nothing.
    delete settingsContent_;
    QWidget* const page = settingsPage();
    settingsContent_ = MeetingNotesWindowPages::settingsPage(parts_, page);
    static_cast<QVBoxLayout*>(page->layout())->addWidget(settingsContent_, 1);
}

// ---- state -------------------------------------------------------------------------------------

void MeetingNotesView::setGlobalSearchPresented(bool presented, SearchExit exit) {
    if (presented && isGlobalSearchPresented_) {
        // Asked for again while it shows (Ctrl+K): the keys go back to its field.
        searchPanel_->setFocus(Qt::ShortcutFocusReason);
    } else if (presented != isGlobalSearchPresented_) {
        isGlobalSearchPresented_ = presented;
        QWidget* const overlay = globalSearchOverlay();
        // Read before the layer shows or hides, since either can move the focus.
        QWidget* const focused = window()->focusWidget();
        const bool focusInSearch = focused != nullptr && overlay->isAncestorOf(focused);
        // Overwrites the remembered place even when nothing had the focus, so an older one is not
        // used by mistake. The member is a QPointer and turns null if that widget is deleted while
        // the search is open.
        if (presented && !focusInSearch) {
            searchReturnFocus_ = focused;
        }
        // The keys leave before the layer hides: a focused control that hides hands them to the next one
        // in the chain first, and a reader would hear that control for nothing.
        if (!presented && focusInSearch) {
            if (QWidget* const back = searchReturnFocus_.data();
                exit == SearchExit::keysGoBack && back != nullptr && back->isVisible() && back->isEnabled()) {
                KeyboardFocusRing::land(back);
            } else if (exit == SearchExit::keysGoOnward) {
                focused->clearFocus();
            }
        }
        overlay->setGeometry(rect());
        overlay->setVisible(presented);
        if (presented) {
            // Pages and other children may have been stacked above the layer since it was built.
            overlay->raise();
            searchPanel_->setFocus(Qt::ShortcutFocusReason);
        }
        Q_EMIT globalSearchPresentedChanged();
    }
    session_->followGlobalSearch(isGlobalSearchPresented_, homeSearch_);
}

void MeetingNotesView::setHomeSearch(const QString& query) {
    // Ends the loop between the window and the search field. Typing "ab" sets the query to "ab"
    // and emits homeSearchChanged(), and the field already matches. Emptying the query here
    // empties the field, whose textChanged() comes back with an equal query and stops at this
    // test.
    if (query == homeSearch_) {
        return;
    }
    homeSearch_ = query;
    Q_EMIT homeSearchChanged();
    session_->followGlobalSearch(isGlobalSearchPresented_, homeSearch_);
}

void MeetingNotesView::selectGlobalSearchSettings(const QString& category) {
    // Closing comes first, so that the search has let go of the focus by the time the settings
    // page asks for it.
    closeGlobalSearch(SearchExit::keysGoOnward);
    selectSettings(category);
}

void MeetingNotesView::presentGlobalSearch() {
    setGlobalSearchPresented(true);
}

void MeetingNotesView::dismissGlobalSearch() {
    closeGlobalSearch(SearchExit::keysGoBack);
}

void MeetingNotesView::closeGlobalSearch(SearchExit exit) {
    // The layer hides before the query is emptied, so the field is not seen to clear.
    setGlobalSearchPresented(false, exit);
    setHomeSearch(QString());
}

void MeetingNotesView::setSidebarCollapsed(bool collapsed) {
    // Only the preference is written. The sidebar moves when the model's change signal brings
    // refreshPage() round, so without preferences this does nothing.
    if (environment_.preferences != nullptr) {
        environment_.preferences->setSidebarCollapsed(collapsed);
    }
}

void MeetingNotesView::setAssistantPanelOpen(bool open) {
    if (environment_.preferences != nullptr) {
        environment_.preferences->setAssistantPanelOpen(open);
    }
}

void MeetingNotesView::toggleAssistantPanel() {
    if (environment_.preferences != nullptr) {
        setAssistantPanelOpen(!environment_.preferences->isAssistantPanelOpen());
    }
}

void MeetingNotesView::loadAudioForSelectedNote() {
    session_->loadAudioForSelectedNote();
}

// The search shows the window's query, and a query the window empties empties the field; what the
// panel offers closes the search first.
void MeetingNotesView::bindGlobalSearch(MeetingNotesGlobalSearchPanel& panel) {
    QLineEdit* const field = panel.field();
    // Filled before textChanged() is connected, so the starting text is not sent back as an edit.
    field->setText(homeSearch_);
    connect(field, &QLineEdit::textChanged, this, &MeetingNotesView::setHomeSearch);
    // The field is the connection's context object, so the connection ends when the field is
    // destroyed.
    connect(this, &MeetingNotesView::homeSearchChanged, field, [this, field] {
        if (field->text() != homeSearch_) {
            field->setText(homeSearch_);
        }
    });
    connect(&panel, &MeetingNotesGlobalSearchPanel::noteChosen, this, [this](const MeetingNoteItem& note) {
        // Closing the search empties the panel's results, which may hold the chosen note.
        const QString id = note.id();
        closeGlobalSearch(SearchExit::keysGoOnward);
        // `true` asks for the note within the active scope.
        navigator_->openNote(id, true);
    });
    connect(&panel, &MeetingNotesGlobalSearchPanel::settingsChosen, this, [this](SettingsCategory category) {
        selectGlobalSearchSettings(settingsCategoryRawValue(category));
    });
    connect(&panel, &MeetingNotesGlobalSearchPanel::dismissRequested, this,
            &MeetingNotesView::dismissGlobalSearch);
}

// ---- lifetime and tasks ------------------------------------------------------------------------

void MeetingNotesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore from minimised, and does
    // not open the session. The isOpen() test keeps a second ordinary show from opening it twice.
    if (!event->spontaneous() && !session_->isOpen()) {
        appear();
    }
}

void MeetingNotesView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window stays open (its hide is spontaneous); a closed one disappears.
    if (!event->spontaneous() && session_->isOpen()) {
        session_->close();
    }
}

void MeetingNotesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layer exists only after the search was first used, and it has no layout to resize it.
    if (searchOverlay_ != nullptr) {
        searchOverlay_->setGeometry(rect());
    }
}

void MeetingNotesView::appear() {
    // The navigator's opening requests are taken in a callback the session is given, not directly
    // here. The refresh then brings the page in line with what opening changed.
    session_->open([this] { navigator_->takeOpeningRequests(); });
    refreshPage();
}

bool MeetingNotesView::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the application and sees events for objects of other windows too.
    // isWidgetType() has to pass before the cast to QWidget further down.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto* widget = static_cast<QWidget*>(watched);
        // The combination must match exactly, so Ctrl+Shift+K passes through. While the search
        // command is disabled, a text field keeps its own Ctrl+K.
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_K) &&
            widget->window() == window() && globalSearchAction_->isEnabled()) {
            // Not accepted: the shortcut map goes on to the window's search command.
            event->ignore();
            // Returning true keeps the event from the text field, which would otherwise accept it
            // and claim the key.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvel
