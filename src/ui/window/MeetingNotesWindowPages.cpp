/*
 * Builds the widgets that fill a meeting-notes window and wires them to the window's session, its
 * navigator and the app's models. The builders keep no state of their own: they take the window's
 * parts and a parent widget, which comes to own what they make. Requests from a widget's controls
 * go out as signals or callbacks to the navigator, the notes model or the preferences, and model
 * changes come back through connections that end with the widget. Several builders return an empty
 * named widget when a model they depend on is null. The note page is put together from other
 * builders here, handed over as callbacks.
 */
#include "ui/window/MeetingNotesWindowPages.h"

#include "account/AccountModel.h"
#include "audio/PermissionManager.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "meetingnotes/MeetingNotesNavigator.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "meetingnotes/SettingsCategory.h"
#include "notices/AppPreferencesModel.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingViewModel.h"
#include "transcription/TranscriptionSettingsModel.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/assistant/AssistantSidecarSkeleton.h"
#include "ui/assistant/AssistantSidecarView.h"
#include "ui/assistant/PendingAssistantActions.h"
#include "ui/assistant/PendingAssistantSidecarView.h"
#include "ui/detail/MeetingDetailTabSwitch.h"
#include "ui/onboarding/WelcomeFlowView.h"
#include "ui/settings/SettingsView.h"
#include "ui/sidebar/GlobalSearchRules.h"
#include "ui/sidebar/MeetingNotesGlobalSearchPanel.h"
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"
#include "ui/window/AIUnavailableBanner.h"
#include "ui/window/MeetingNoteDetailContent.h"
#include "ui/window/MeetingNoteHeader.h"
#include "ui/window/MeetingNoteLoadingPane.h"
#include "ui/window/MeetingNoteTabBar.h"
#include "ui/window/MeetingNotesFocusedDetailTitlebar.h"
#include "ui/window/MeetingNotesHomePane.h"
#include "ui/window/MeetingNotesNotePage.h"
#include "ui/window/MeetingNotesPageEnvironments.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"
#include "ui/window/MeetingNotesWindowParts.h"
#include "ui/window/PendingMeetingPage.h"

#include <QLineEdit>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace corvel {

namespace {

// An empty stand-in for a view that cannot be built in this window, named like it.
QWidget* standIn(const char* name, QWidget* parent) {
    // Callers get a real widget rather than null, so they can lay it out and look it up by object
    // name as they would the view it replaces. The name is read as Latin-1, so keep it to plain
    // ASCII.
    auto* widget = new QWidget(parent); // owned by parent
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Opens or closes the assistant column beside a focused page, a preference of the window.
std::function<void(bool)> assistantPanelOpener(AppPreferencesModel* preferences) {
    // Only the preference is written; no widget is touched here. The pointer is captured by value,
    // so the function may outlive this call but not the preferences object. With null preferences
    // the call does nothing.
    return [preferences](bool open) {
        if (preferences != nullptr) {
            preferences->setAssistantPanelOpen(open);
        }
    };
}

// The tallest the search panel grows: twenty notes and every settings page listed.
int tallestSearchPanel() {
    // The second count comes from the category list itself, so adding a settings category makes
    // the frame taller without a change here. The twenty is fixed and has to be kept in step by
    // hand with the number of notes the panel lists.
    return GlobalSearchRules::panelHeight(20, static_cast<int>(allSettingsCategories().size()));
}

} // namespace

QWidget* MeetingNotesWindowPages::navigationSidebar(const MeetingNotesWindowParts& parts, QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = parts.environment;
    if (environment.defaults == nullptr) {
        return standIn("MeetingNotesNavigationSidebar", parent);
    }
    using Sidebar = MeetingNotesNavigationSidebar;
    auto* const sidebar =
        new Sidebar(MeetingNotesPageEnvironments::sidebar(environment), parent); // owned by parent
    MeetingNotesViewModel* const model = &parts.session.notesModel();
    // The flag is true only if both the sync engine and the notes repository are there; one
    // without the other counts as no workspace.
    sidebar->follow(*model, environment.workspaceSyncEngine != nullptr &&
                                environment.workspaceNotesRepository != nullptr);
    MeetingNotesNavigator* const navigator = &parts.navigator;
    // The sidebar and navigator are captured as pointers, not the parts, so this may run after the
    // builder has returned. The sidebar is also the connection's context, which stops the calls
    // once it is destroyed.
    const auto followDestination = [sidebar, navigator] {
        sidebar->setSettingsSelected(navigator->destination() == MeetingNotesDestination::Settings);
    };
    QObject::connect(navigator, &MeetingNotesNavigator::destinationChanged, sidebar, followDestination);
    // destinationChanged reports only later changes, so the current destination is applied once by
    // hand. Otherwise a sidebar built while the settings are open would not mark them as selected.
    followDestination();

    // What the sidebar's controls ask reaches the navigation and the models; the search it asks for
    // is the window's own (see MeetingNotesView).
    QObject::connect(sidebar, &Sidebar::homeRequested, navigator, &MeetingNotesNavigator::showHome);
    // The signal carries only the id, so a lambda supplies the second argument, which a direct
    // connection to openNote could not do.
    QObject::connect(sidebar, &Sidebar::noteSelected, navigator,
                     [navigator](const QString& id) { navigator->openNote(id, true); });
    QObject::connect(sidebar, &Sidebar::pendingMeetingSelected, navigator,
                     &MeetingNotesNavigator::openPendingMeeting);
    QObject::connect(sidebar, &Sidebar::notePathOpenRequested, navigator,
                     &MeetingNotesNavigator::openNotePath);
    QObject::connect(sidebar, &Sidebar::settingsRequested, navigator, &MeetingNotesNavigator::selectSettings);
    if (AppPreferencesModel* const preferences = environment.preferences) {
        // The sidebar does not collapse itself here; the request becomes a stored preference. The
        // focused title bar writes the opposite value to the same preference.
        QObject::connect(sidebar, &Sidebar::collapseRequested, preferences,
                         [preferences] { preferences->setSidebarCollapsed(true); });
    }
    QObject::connect(sidebar, &Sidebar::archiveRequested, model, &MeetingNotesViewModel::requestArchive);
    QObject::connect(sidebar, &Sidebar::deleteRequested, model, &MeetingNotesViewModel::requestDelete);
    // createGroup may return no group, in which case nothing is expanded. The new id is known only
    // from its result, so the expansion has to come after it. Capturing the sidebar is sound
    // because it is the sender: once it is gone, the lambda can no longer be called.
    QObject::connect(sidebar, &Sidebar::groupCreationRequested, model, [model, sidebar](const QString& name) {
        if (const std::optional<MeetingNoteGroup> group = model->createGroup(name)) {
            sidebar->expandGroup(group->id);
        }
    });
    QObject::connect(sidebar, &Sidebar::groupRenameRequested, model, &MeetingNotesViewModel::renameGroup);
    QObject::connect(sidebar, &Sidebar::groupDeletionRequested, model, &MeetingNotesViewModel::deleteGroup);
    QObject::connect(sidebar, &Sidebar::groupReorderRequested, model, &MeetingNotesViewModel::moveGroup);
    QObject::connect(sidebar, &Sidebar::noteAssignmentRequested, model, &MeetingNotesViewModel::assign);
    if (RecordingViewModel* const recording = environment.recording) {
        QObject::connect(sidebar, &Sidebar::startRecordingRequested, recording,
                         &RecordingViewModel::toggleRecording);
        QObject::connect(sidebar, &Sidebar::keepRecordingRequested, recording,
                         &RecordingViewModel::dismissMeetingEndedReminder);
    }
    if (PermissionManager* const permissions = environment.permissionManager) {
        QObject::connect(sidebar, &Sidebar::capturePermissionRequested, permissions,
                         &PermissionManager::requestAudioCapturePermission);
        QObject::connect(sidebar, &Sidebar::permissionsRefreshRequested, permissions,
                         &PermissionManager::refreshPermissions);
    }
    return sidebar;
}

// Returns the panel, not the outer frame. A caller that wants to place or show the whole thing has
// to reach the frame through the panel's parent widget. The defaults are dereferenced without a
// check, so they must be set.
MeetingNotesGlobalSearchPanel*
MeetingNotesWindowPages::globalSearchPanel(const MeetingNotesWindowParts& parts, QWidget* parent) {
    // The panel grows downwards from a fixed top as results arrive, in a frame the overlay centres.
    auto* frame = new QWidget(parent); // owned by parent
    frame->setObjectName(QStringLiteral("MeetingNotesGlobalSearchFrame"));
    // The frame's size is fixed at the largest the panel should need, so a growing result list
    // does not move the frame, and with it the panel's top edge.
    frame->setFixedSize(MeetingNotesGlobalSearchPanel::kWidth, tallestSearchPanel());
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Qt's global thread pool is shared by the whole process, so the panel neither owns it nor may
    // assume that its work runs there alone.
    auto* const panel =
        new MeetingNotesGlobalSearchPanel(*parts.environment.defaults, *QThreadPool::globalInstance(), frame);
    // With stretch 0 and top alignment the panel keeps its own height, and the stretch below takes
    // the rest. In a frame 600 high, a panel of 200 would leave 400 empty beneath it.
    layout->addWidget(panel, 0, Qt::AlignTop);
    layout->addStretch(1);
    // Focus given to the frame passes to the panel, so code that knows only the frame can still
    // start keyboard input.
    frame->setFocusProxy(panel);

    const MeetingNotesViewModel* const model = &parts.session.notesModel();
    // Either signal resends both the notes and their searchable content, so the panel gets the two
    // from the same moment instead of pairing new notes with old content.
    const auto feed = [panel, model] {
        panel->setNotes(model->notes(), model->globalSearchContentByNoteID());
    };
    QObject::connect(model, &MeetingNotesViewModel::notesChanged, panel, feed);
    QObject::connect(model, &MeetingNotesViewModel::globalSearchContentByNoteIDChanged, panel, feed);
    // Fills the panel at once, since the connections above deliver only later changes.
    feed();
    return panel;
}

// The defaults must be set, as they are dereferenced here. Preferences may be null: the back
// button still leads home, but a request to expand the sidebar then has no receiver.
QWidget* MeetingNotesWindowPages::focusedDetailTitlebar(const MeetingNotesWindowParts& parts,
                                                        QWidget* parent) {
    AppPreferencesModel* const preferences = parts.environment.preferences;
    auto* bar = new MeetingNotesFocusedDetailTitlebar(*parts.environment.defaults, preferences,
                                                      parts.environment.reduceMotion, parent);
    QObject::connect(bar, &MeetingNotesFocusedDetailTitlebar::backRequested, &parts.navigator,
                     &MeetingNotesNavigator::showHome);
    if (preferences != nullptr) {
        QObject::connect(bar, &MeetingNotesFocusedDetailTitlebar::expandSidebarRequested, preferences,
                         [preferences] { preferences->setSidebarCollapsed(false); });
    }
    return bar;
}

QWidget* MeetingNotesWindowPages::welcomeFlow(const MeetingNotesWindowParts& parts, WelcomeStep step,
                                              QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = parts.environment;
    // The flow signs in, stores the look and asks for permissions: without those models (a window
    // made for a test of the frame alone) there is nothing it could do.
    if (environment.account == nullptr || environment.preferences == nullptr ||
        environment.permissions == nullptr || environment.recording == nullptr ||
        environment.defaults == nullptr || environment.urlOpener == nullptr) {
        return standIn("WelcomeFlowView", parent);
    }
    const RecordingStatusModel* const status = environment.recordingStatus;
    // A missing status model counts as onboarding already done. With a null status the flow gets
    // true; with a status that reports onboarding unfinished it gets false.
    const bool completed = status == nullptr || status->hasCompletedOnboarding();
    return new WelcomeFlowView(MeetingNotesPageEnvironments::welcome(environment), completed, step,
                               parent); // owned by parent
}

QWidget* MeetingNotesWindowPages::settingsPage(const MeetingNotesWindowParts& parts, QWidget* parent) {
    // The navigator keeps the category as a raw value, which may match no known category; the page
    // then opens on general. The value is read once, while the page is being built.
    const SettingsCategory category = settingsCategoryFromRawValue(parts.navigator.settingsInitialCategory())
                                          .value_or(SettingsCategory::general);
    return new SettingsView(MeetingNotesPageEnvironments::settings(parts.environment), category, parent);
}

QWidget* MeetingNotesWindowPages::homePane(const MeetingNotesWindowParts& parts, QWidget* parent) {
    return MeetingNotesHomePane::forWindow(parts, parent);
}

// The check covers only the pending meetings model, without which there is no meeting to show.
QWidget* MeetingNotesWindowPages::pendingMeetingPage(const MeetingNotesWindowParts& parts, QWidget* parent) {
    if (parts.environment.pendingMeetings == nullptr) {
        return standIn("PendingMeetingDetailView", parent);
    }
    return PendingMeetingPage::forWindow(parts, parent);
}

QWidget* MeetingNotesWindowPages::loadingPane(const MeetingNotesWindowParts& parts, QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = parts.environment;
    // The last member is a function rather than a bool, so the pane can ask the session again
    // after an account change instead of keeping the answer from when it was built. It holds the
    // session's address, so the session must outlive the pane.
    auto* const pane = new MeetingNoteLoadingPane( // owned by parent
        {&parts.session.notesModel(), environment.preferences, environment.defaults, environment.reduceMotion,
         [session = &parts.session] { return session->hasAIEnhancement(); }},
        assistantPanelOpener(environment.preferences), parent);
    // A long load may outlast a sign-in or sign-out, which decides the greyed tab switch.
    if (environment.account != nullptr) {
        QObject::connect(environment.account, &AccountModel::statusChanged, pane,
                         &MeetingNoteLoadingPane::refresh);
    }
    return pane;
}

QWidget* MeetingNotesWindowPages::noteHeader(const MeetingNotesWindowParts& parts, QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = parts.environment;
    return new MeetingNoteHeader( // owned by parent
        {&parts.session.notesModel(), environment.preferences, environment.defaults},
        MeetingNoteHeader::Mode::detail, assistantPanelOpener(environment.preferences), parent);
}

// The defaults must be set. The callback keeps the navigator's address and not a reference to the
// parts, so it depends only on the navigator staying alive.
QWidget* MeetingNotesWindowPages::aiUnavailableBanner(const MeetingNotesWindowParts& parts, QWidget* parent) {
    // The general page, even when the settings were last left on another.
    return new AIUnavailableBanner( // owned by parent
        *parts.environment.defaults,
        [navigator = &parts.navigator] { navigator->selectSettings(QStringLiteral("general")); }, parent);
}

QWidget* MeetingNotesWindowPages::noteContent(const MeetingNotesWindowParts& parts, QWidget* parent) {
    return new MeetingNoteDetailContent(parts.session, parts.navigator, parts.environment,
                                        parent); // owned by parent
}

QWidget* MeetingNotesWindowPages::detailTabSwitch(const MeetingNotesWindowParts& parts, QWidget* parent) {
    // The row shows the switch only while the note offers both tabs, summary first.
    MeetingNotesViewModel* const model = &parts.session.notesModel();
    // The selection and the indicator are passed in as they stand now, so no first update is
    // needed before the connections below take over.
    auto* const tabSwitch = new MeetingDetailTabSwitch( // owned by parent
        {MeetingNoteDetailTab::Summary, MeetingNoteDetailTab::Transcript}, model->selectedTab(),
        model->summaryTabIndicator(), *parts.environment.defaults, parent);
    // A click goes to the model, and the model's selectedTabChanged brings the selection back. The
    // model thus stays the one source of the selected tab, and a change made elsewhere reaches the
    // switch too.
    QObject::connect(tabSwitch, &MeetingDetailTabSwitch::tabActivated, model,
                     &MeetingNotesViewModel::setSelectedTab);
    QObject::connect(model, &MeetingNotesViewModel::selectedTabChanged, tabSwitch,
                     [tabSwitch, model] { tabSwitch->setSelection(model->selectedTab()); });
    // The indicator is read afresh from the model instead of being taken from a signal. Two events
    // can alter it: a summary arriving unseen, and another note's detail becoming the selected
    // one.
    const auto followIndicator = [tabSwitch, model] {
        tabSwitch->setSummaryIndicator(model->summaryTabIndicator());
    };
    QObject::connect(model, &MeetingNotesViewModel::summaryArrivedUnseenChanged, tabSwitch, followIndicator);
    QObject::connect(model, &MeetingNotesViewModel::selectedDetailChanged, tabSwitch, followIndicator);
    return tabSwitch;
}

MeetingNotesNotePage* MeetingNotesWindowPages::notePage(const MeetingNotesWindowParts& parts,
                                                        QWidget* parent) {
    // The pieces are builders, not finished widgets: the page calls them with the parent it has
    // chosen. They capture the parts by reference, so the parts must outlive every such call.
    MeetingNotesNotePage::Pieces pieces;
    pieces.header = [&parts](QWidget* block) { return noteHeader(parts, block); };
    pieces.aiBanner = [&parts](QWidget* block) { return aiUnavailableBanner(parts, block); };
    // The tab bar is given a builder in turn and supplies itself as parent of the tab switch, so
    // the ownership runs from block to bar to switch.
    pieces.tabBar = [&parts](QWidget* block) {
        return new MeetingNoteTabBar( // owned by block
            parts.session, MeetingNotesPageEnvironments::detail(parts.environment),
            [&parts](QWidget* bar) { return detailTabSwitch(parts, bar); }, block);
    };
    pieces.content = [&parts](QWidget* page) { return noteContent(parts, page); };
    return new MeetingNotesNotePage(parts.session, pieces, parent); // owned by parent
}

// Builds the widget for the requested kind of column. The defaults and the clock are checked
// first, for all kinds alike, because the cases below use them without checking again.
QWidget* MeetingNotesWindowPages::assistantColumn(const MeetingNotesWindowParts& parts,
                                                  MeetingNotesDetailPage::AssistantColumn column,
                                                  QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = parts.environment;
    if (environment.defaults == nullptr || environment.clock == nullptr) {
        return standIn("MeetingNotesAssistantColumn", parent);
    }
    MeetingNotesWindowSession* const session = &parts.session;
    MeetingNotesNavigator* const navigator = &parts.navigator;
    const std::function<void(bool)> close = assistantPanelOpener(environment.preferences);
    const AssistantPanelServices services{environment.defaults, environment.clock, environment.announcer,
                                          environment.reduceMotion, environment.urlOpener};
    // Reads the active provider anew on each call, and gives no value if there is no transcription
    // model. It refers to the environment, and copies of it are kept in connections, so the
    // environment must outlive the panel.
    const auto providerConfig = [&environment]() -> std::optional<SummaryProviderConfig> {
        const TranscriptionSettingsModel* const transcription = environment.transcription;
        return transcription != nullptr ? transcription->activeSummaryProvider() : std::nullopt;
    };
    // Every panel follows the account (whether the assistant may be used, the messages left).
    const auto followAccount = [&environment](QWidget* panel, auto apply) {
        apply();
        if (environment.account != nullptr) {
            QObject::connect(environment.account, &AccountModel::statusChanged, panel, apply);
            QObject::connect(environment.account, &AccountModel::entitlementChanged, panel, apply);
        }
    };

    switch (column) {
    case MeetingNotesDetailPage::AssistantColumn::noteAssistant: {
        MeetingNotesViewModel& model = session->notesModel();
        auto* const panel = new AssistantSidecarView( // owned by parent
            model, session->hasAIEnhancement(), navigator->assistantMessageAllowance(), providerConfig(),
            session->skillStore(), [close] { close(false); },
            [navigator, &model](const QUrl& url) {
                // With no note detail selected the result is false and the navigator is not asked.
                // The detail is looked up at the click, so the link is resolved against the note
                // shown then, not the one present when the panel was built.
                const std::optional<MeetingNoteDetail>& detail = model.selectedDetail();
                return detail.has_value() && navigator->openSummaryEvidenceLink(url, *detail);
            },
            services, parent);
        followAccount(panel, [panel, session, navigator] {
            panel->setEnabledForAccount(session->hasAIEnhancement());
            panel->setMessageAllowance(navigator->assistantMessageAllowance());
        });
        if (environment.transcription != nullptr) {
            // Both signals are needed: one tells that another provider became active, the other
            // that the configurations changed, which can alter the active one while its id stays
            // the same.
            const auto followProvider = [panel, providerConfig] {
                panel->setProviderConfig(providerConfig());
            };
            QObject::connect(environment.transcription,
                             &TranscriptionSettingsModel::activeSummaryProviderIdChanged, panel,
                             followProvider);
            QObject::connect(environment.transcription,
                             &TranscriptionSettingsModel::summaryProviderConfigsChanged, panel,
                             followProvider);
        }
        return panel;
    }
    case MeetingNotesDetailPage::AssistantColumn::loadingPlaceholder:
        // The placeholder gets no session, account or provider, so it needs none of the updates
        // wired for the real panels; closing is the one action passed to it.
        return new AssistantSidecarSkeleton( // owned by parent
            [close] { close(false); }, *environment.defaults, environment.reduceMotion, parent);
    case MeetingNotesDetailPage::AssistantColumn::pendingAssistant: {
        PendingMeetingsModel* const meetings = environment.pendingMeetings;
        // Both are required because the actions object is built on references to them.
        if (meetings == nullptr || environment.finalizer == nullptr) {
            return standIn("PendingAssistantSidecarView", parent);
        }
        // The actions live as long as the panel: the connection that holds them ends with it.
        const auto actions = std::make_shared<RecordingAssistantActions>(*environment.finalizer, *meetings);
        // With no meeting selected, the panel starts on a default-constructed one and is given a
        // real one as soon as a selection is reported.
        auto* const panel = new PendingAssistantSidecarView( // owned by parent
            meetings->selectedMeeting().value_or(PendingMeeting()), session->hasAIEnhancement(),
            navigator->assistantMessageAllowance(), providerConfig(), session->skillStore(), *actions,
            services, parent);
        // The empty lambda exists for its capture, which shares ownership of the actions. Without
        // it they would be freed when this function returns, leaving the panel with a dangling
        // reference. QObject emits destroyed from its base destructor, so the actions are still
        // there while the panel's own destructor runs.
        QObject::connect(panel, &QObject::destroyed, [actions] {});
        // When the selection disappears, for instance because the meeting was removed, the panel
        // keeps the last meeting instead of being reset to an empty one.
        const auto followMeeting = [panel, meetings] {
            const std::optional<PendingMeeting> selected = meetings->selectedMeeting();
            if (selected) {
                panel->setMeeting(*selected);
            }
        };
        // The list signal covers a change to the meeting already shown, the id signal a switch to
        // another one; both lead to the same fresh lookup.
        QObject::connect(meetings, &PendingMeetingsModel::meetingsChanged, panel, followMeeting);
        QObject::connect(meetings, &PendingMeetingsModel::selectedMeetingIDChanged, panel, followMeeting);
        followAccount(panel, [panel, session, navigator] {
            panel->setEnabledForAccount(session->hasAIEnhancement());
            panel->setMessageAllowance(navigator->assistantMessageAllowance());
        });
        return panel;
    }
    // The switch has no default label, so compilers can warn when a new kind of column is added
    // without a case.
    case MeetingNotesDetailPage::AssistantColumn::none:
        break;
    }
    return standIn("MeetingNotesAssistantColumn", parent);
}

} // namespace corvel
