#include "ui/window/MeetingNotesWindowPages.h"

#include "account/AccountModel.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "meetingnotes/SettingsCategory.h"
#include "recording/RecordingStatusModel.h"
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
#include "ui/window/MeetingNotesHomePane.h"
#include "ui/window/MeetingNotesView.h"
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
    auto* widget = new QWidget(parent); // owned by parent
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The tallest the search panel grows: twenty notes and every settings page listed.
int tallestSearchPanel() {
    return GlobalSearchRules::panelHeight(20, static_cast<int>(allSettingsCategories().size()));
}

} // namespace

QWidget* MeetingNotesWindowPages::navigationSidebar(MeetingNotesView& view, QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = view.environment();
    if (environment.defaults == nullptr) {
        return standIn("MeetingNotesNavigationSidebar", parent);
    }
    auto* const sidebar =
        new MeetingNotesNavigationSidebar(environment, view.sidebarActions(), parent); // owned by parent
    sidebar->follow(view.notesModel(), environment.workspaceSyncEngine != nullptr &&
                                           environment.workspaceNotesRepository != nullptr);
    const auto followDestination = [sidebar, &view] {
        sidebar->setSettingsSelected(view.destination() == MeetingNotesDestination::Settings);
    };
    QObject::connect(&view.navigator(), &MeetingNotesNavigator::destinationChanged, sidebar,
                     followDestination);
    followDestination();
    return sidebar;
}

QWidget* MeetingNotesWindowPages::globalSearchPanel(MeetingNotesView& view, QWidget* parent) {
    const MeetingNotesGlobalSearchActions window = view.globalSearchActions();
    MeetingNotesGlobalSearchPanel::Actions actions;
    actions.onSelectNote = window.onSelectNote;
    actions.onSelectSettings = [select = window.onSelectSettings](SettingsCategory category) {
        select(settingsCategoryRawValue(category));
    };
    actions.onDismiss = window.onDismiss;
    // The panel grows downwards from a fixed top as results arrive, in a frame the overlay centres.
    auto* frame = new QWidget(parent); // owned by parent
    frame->setObjectName(QStringLiteral("MeetingNotesGlobalSearchFrame"));
    frame->setFixedSize(MeetingNotesGlobalSearchPanel::kWidth, tallestSearchPanel());
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* const panel = new MeetingNotesGlobalSearchPanel(*view.environment().defaults,
                                                          *QThreadPool::globalInstance(), actions, frame);
    layout->addWidget(panel, 0, Qt::AlignTop);
    layout->addStretch(1);
    frame->setFocusProxy(panel);

    // The field edits the window's query, and a query the window empties empties the field.
    QLineEdit* const field = panel->field();
    field->setText(view.homeSearch());
    QObject::connect(field, &QLineEdit::textChanged, &view, &MeetingNotesView::setHomeSearch);
    QObject::connect(&view, &MeetingNotesView::homeSearchChanged, field, [field, &view] {
        if (field->text() != view.homeSearch()) {
            field->setText(view.homeSearch());
        }
    });
    const MeetingNotesViewModel* const model = &view.notesModel();
    const auto feed = [panel, model] {
        panel->setNotes(model->notes(), model->globalSearchContentByNoteID());
    };
    QObject::connect(model, &MeetingNotesViewModel::notesChanged, panel, feed);
    QObject::connect(model, &MeetingNotesViewModel::globalSearchContentByNoteIDChanged, panel, feed);
    feed();
    return frame;
}

QWidget* MeetingNotesWindowPages::welcomeFlow(MeetingNotesView& view, WelcomeStep step, QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = view.environment();
    // The flow signs in, stores the look and asks for permissions: without those models (a window
    // made for a test of the frame alone) there is nothing it could do.
    if (environment.account == nullptr || environment.preferences == nullptr ||
        environment.permissions == nullptr || environment.recording == nullptr ||
        environment.defaults == nullptr || environment.urlOpener == nullptr) {
        return standIn("WelcomeFlowView", parent);
    }
    const RecordingStatusModel* const status = environment.recordingStatus;
    const bool completed = status == nullptr || status->hasCompletedOnboarding();
    return new WelcomeFlowView(environment, completed, step, parent); // owned by parent
}

QWidget* MeetingNotesWindowPages::settingsPage(MeetingNotesView& view, QWidget* parent) {
    const SettingsCategory category =
        settingsCategoryFromRawValue(view.settingsInitialCategory()).value_or(SettingsCategory::general);
    return new SettingsView(view.environment(), category, parent);
}

QWidget* MeetingNotesWindowPages::homePane(MeetingNotesView& view, QWidget* parent) {
    return MeetingNotesHomePane::forWindow(view, parent);
}

QWidget* MeetingNotesWindowPages::pendingMeetingPage(MeetingNotesView& view, QWidget* parent) {
    if (view.environment().pendingMeetings == nullptr) {
        return standIn("PendingMeetingDetailView", parent);
    }
    return PendingMeetingPage::forWindow(view, parent);
}

QWidget* MeetingNotesWindowPages::loadingPane(MeetingNotesView& view, QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = view.environment();
    auto* const pane = new MeetingNoteLoadingPane( // owned by parent
        {&view.notesModel(), environment.preferences, environment.defaults, environment.reduceMotion,
         [&view] { return view.hasAIEnhancement(); }},
        [&view](bool open) { view.setAssistantPanelOpen(open); }, parent);
    // A long load may outlast a sign-in or sign-out, which decides the greyed tab switch.
    if (environment.account != nullptr) {
        QObject::connect(environment.account, &AccountModel::statusChanged, pane,
                         &MeetingNoteLoadingPane::refresh);
    }
    return pane;
}

QWidget* MeetingNotesWindowPages::noteHeader(MeetingNotesView& view, QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = view.environment();
    return new MeetingNoteHeader( // owned by parent
        {&view.notesModel(), environment.preferences, environment.defaults}, MeetingNoteHeader::Mode::detail,
        [&view](bool open) { view.setAssistantPanelOpen(open); }, parent);
}

QWidget* MeetingNotesWindowPages::aiUnavailableBanner(MeetingNotesView& view, QWidget* parent) {
    // The general page, even when the settings were last left on another.
    return new AIUnavailableBanner( // owned by parent
        *view.environment().defaults, [&view] { view.selectSettings(QStringLiteral("general")); }, parent);
}

QWidget* MeetingNotesWindowPages::noteContent(MeetingNotesView& view, QWidget* parent) {
    return new MeetingNoteDetailContent(view, parent); // owned by parent
}

QWidget* MeetingNotesWindowPages::detailTabSwitch(MeetingNotesView& view, QWidget* parent) {
    // The row shows the switch only while the note offers both tabs, summary first.
    MeetingNotesViewModel* const model = &view.notesModel();
    auto* const tabSwitch = new MeetingDetailTabSwitch( // owned by parent
        {MeetingNoteDetailTab::Summary, MeetingNoteDetailTab::Transcript}, model->selectedTab(),
        model->summaryTabIndicator(), *view.environment().defaults, parent);
    QObject::connect(tabSwitch, &MeetingDetailTabSwitch::tabActivated, model,
                     &MeetingNotesViewModel::setSelectedTab);
    QObject::connect(model, &MeetingNotesViewModel::selectedTabChanged, tabSwitch,
                     [tabSwitch, model] { tabSwitch->setSelection(model->selectedTab()); });
    const auto followIndicator = [tabSwitch, model] {
        tabSwitch->setSummaryIndicator(model->summaryTabIndicator());
    };
    QObject::connect(model, &MeetingNotesViewModel::summaryArrivedUnseenChanged, tabSwitch, followIndicator);
    QObject::connect(model, &MeetingNotesViewModel::selectedDetailChanged, tabSwitch, followIndicator);
    return tabSwitch;
}

QWidget* MeetingNotesWindowPages::assistantColumn(MeetingNotesView& view,
                                                  MeetingNotesDetailPage::AssistantColumn column,
                                                  QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = view.environment();
    if (environment.defaults == nullptr || environment.clock == nullptr) {
        return standIn("MeetingNotesAssistantColumn", parent);
    }
    const AssistantPanelServices services{environment.defaults, environment.clock, environment.announcer,
                                          environment.reduceMotion, environment.urlOpener};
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
        MeetingNotesViewModel& model = view.notesModel();
        auto* const panel = new AssistantSidecarView( // owned by parent
            model, view.hasAIEnhancement(), view.assistantMessageAllowance(), providerConfig(),
            view.skillStore(), [&view] { view.setAssistantPanelOpen(false); },
            [&view, &model](const QUrl& url) {
                const std::optional<MeetingNoteDetail>& detail = model.selectedDetail();
                return detail.has_value() && view.openSummaryEvidenceLink(url, *detail);
            },
            services, parent);
        followAccount(panel, [panel, &view] {
            panel->setEnabledForAccount(view.hasAIEnhancement());
            panel->setMessageAllowance(view.assistantMessageAllowance());
        });
        if (environment.transcription != nullptr) {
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
        return new AssistantSidecarSkeleton( // owned by parent
            [&view] { view.setAssistantPanelOpen(false); }, *environment.defaults, environment.reduceMotion,
            parent);
    case MeetingNotesDetailPage::AssistantColumn::pendingAssistant: {
        PendingMeetingsModel* const meetings = environment.pendingMeetings;
        if (meetings == nullptr || environment.finalizer == nullptr) {
            return standIn("PendingAssistantSidecarView", parent);
        }
        // The actions live as long as the panel: the connection that holds them ends with it.
        const auto actions = std::make_shared<RecordingAssistantActions>(*environment.finalizer, *meetings);
        auto* const panel = new PendingAssistantSidecarView( // owned by parent
            meetings->selectedMeeting().value_or(PendingMeeting()), view.hasAIEnhancement(),
            view.assistantMessageAllowance(), providerConfig(), view.skillStore(), *actions, services,
            parent);
        QObject::connect(panel, &QObject::destroyed, [actions] {});
        const auto followMeeting = [panel, meetings] {
            const std::optional<PendingMeeting> selected = meetings->selectedMeeting();
            if (selected) {
                panel->setMeeting(*selected);
            }
        };
        QObject::connect(meetings, &PendingMeetingsModel::meetingsChanged, panel, followMeeting);
        QObject::connect(meetings, &PendingMeetingsModel::selectedMeetingIDChanged, panel, followMeeting);
        followAccount(panel, [panel, &view] {
            panel->setEnabledForAccount(view.hasAIEnhancement());
            panel->setMessageAllowance(view.assistantMessageAllowance());
        });
        return panel;
    }
    case MeetingNotesDetailPage::AssistantColumn::none:
        break;
    }
    return standIn("MeetingNotesAssistantColumn", parent);
}

} // namespace corvel
