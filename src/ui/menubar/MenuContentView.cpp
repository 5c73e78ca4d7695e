/*
 * Builds the tray panel and keeps it in step with the models: a header with a timer pill, and
 * below it one of three menus. The constructor checks the models, builds the widgets, connects the
 * signals, then sets the texts and draws the first state. After that a model's change runs
 * refresh(), which takes one snapshot, picks the menu, shows and fills its rows and fits the
 * height; timer changes go to the pill alone. Clicks travel the other way, to the view model, the
 * other models or the caller's actions. Requests to open the notes window are queued until the
 * click is over.
 */
#include "ui/menubar/MenuContentView.h"

#include "account/AccountModel.h"
#include "api/APIConfiguration.h"
#include "audio/PermissionManager.h"
#include "audio/PermissionStatusModel.h"
#include "detection/MeetingDetectionController.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/AppInfo.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppUpdater.h"
#include "platform/ExternalURLOpener.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "recording/RecordingViewModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelBrandLockup.h"
#include "ui/design/CorvelStatusPill.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/design/TransientNoticeBanner.h"
#include "ui/menubar/AccountPreflightView.h"
#include "ui/menubar/CapturePermissionWarning.h"
#include "ui/menubar/MeetingDetectedMenuBanner.h"
#include "ui/menubar/MeetingEndedMenuBanner.h"
#include "ui/menubar/MenuDivider.h"
#include "ui/menubar/MenuItemButton.h"
#include "ui/menubar/MenuQuitRow.h"
#include "ui/menubar/MenuReconnectingLine.h"
#include "ui/menubar/MenuRecordButton.h"
#include "ui/menubar/RecordButtonRules.h"
#include "ui/menubar/RecordingErrorMenuBanner.h"
#include "ui/menubar/RecordingLevelsView.h"
#include "ui/menubar/SignedOutMenu.h"
#include "ui/menubar/UpdateAdvisoryMenuBanner.h"
#include "ui/menubar/UpdateRequiredMenu.h"
#include "ui/shared/PlansPageOpener.h"
#include "ui/shared/RecordingStopNoticeBanner.h"
#include "ui/shared/SilenceWarningBanner.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include <stdexcept>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

// Holds the status pill at its own size without a layout: a new timer text repaints the pill and
// reaches the panel's layout only when the pill's width changes.
class PillSlot : public QWidget {
public:
    // The fixed policy makes the header row keep the slot at exactly the size that fit() gives it.
    explicit PillSlot(QWidget* parent)
        : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Must come before any fit(), which dereferences the pill. The pill has to be a child of the
    // slot already, because nothing here sets its parent.
    void hold(QWidget* pill) {
        pill_ = pill;
        fit();
    }

    // A hidden slot gets no layout requests from the pill: the panel asks after each new title.
    void fit() {
        // Both steps compare first, so a new title of the same size changes no geometry and the
        // header's layout is not asked to run again.
        const QSize hint = pill_->sizeHint();
        if (pill_->size() != hint) {
            pill_->setGeometry(QRect(QPoint(0, 0), hint));
        }
        // The minimum is compared too, since a slot can happen to have the right size without
        // being fixed to it yet.
        if (size() != hint || minimumSize() != hint) {
            setFixedSize(hint);
        }
    }

protected:
    // A visible parent without a layout receives a LayoutRequest event when a child's size hint
    // changes; this is how the slot hears of the pill while it is on show.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            fit();
        }
        return QWidget::event(event);
    }

private:
    QWidget* pill_ = nullptr;
};

// The recording tasks the panel starts run to their end even when the panel goes; each checks that
// the view model is still there before using it.
QCoro::Task<bool> startFromPrompt(QPointer<RecordingViewModel> coordinator) {
    // The pointer is a by-value parameter, so the coroutine's own frame keeps a copy after the
    // caller's arguments are gone. It turns null when the view model is destroyed, and the task
    // then ends with false.
    if (!coordinator) {
        co_return false;
    }
    co_return co_await coordinator->startRecordingFromMeetingDetectionPrompt();
}

QCoro::Task<void> stopFromReminder(QPointer<RecordingViewModel> coordinator) {
    if (coordinator) {
        co_await coordinator->stopRecordingFromMeetingEndedReminder();
    }
}

QCoro::Task<bool> startNew(QPointer<RecordingViewModel> coordinator) {
    if (!coordinator) {
        co_return false;
    }
    co_return co_await coordinator->startNewRecording();
}

// Turns a missing model into an exception that names it: a null updater gives "MenuContentView
// needs an updater".
template <typename T>
void require(T* pointer, const char* name) {
    if (pointer == nullptr) {
        throw std::invalid_argument(std::string("MenuContentView needs ") + name);
    }
}

} // namespace

MenuContentView::MenuContentView(MenuContentModels models, MenuContentActions actions, QWidget* parent)
    : QWidget(parent)
    , models_(models)
    , actions_(std::move(actions)) {
    // These checks stand before any building, because the steps below dereference the models
    // without further tests. The detection controller is not in the list; the slots that use it
    // test it for null.
    require(models_.noticeCenter, "a notice centre");
    require(models_.status, "a recording status");
    require(models_.levels, "a levels model");
    require(models_.timer, "a timer");
    require(models_.sourceMutes, "a source-mute model");
    require(models_.permissions, "a permission status");
    require(models_.meetingDetectionPrompt, "a prompt model");
    require(models_.meetingEndedReminder, "a reminder model");
    require(models_.account, "an account");
    require(models_.coordinator, "a recording view model");
    require(models_.windowModel, "a window model");
    require(models_.pendingMeetings, "pending meetings");
    require(models_.transcript, "a transcript model");
    require(models_.permissionManager, "a permission manager");
    require(models_.updater, "an updater");
    require(models_.defaults, "user defaults");
    require(models_.clock, "a clock");
    require(models_.urlOpener, "a URL opener");
    require(models_.motion, "the reduce-motion setting");

    setObjectName(QStringLiteral("menu-content"));
    // Filling the background paints the palette's Window colour, which the next line ties to the
    // theme's surface role.
    setAutoFillBackground(true);
    ThemeColorBinding::bind(this, {{QPalette::Window, Role::surface}});

    // Has to exist before buildHeader(), which adds the header through layout() and casts it to
    // this type.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(0);
    buildHeader();
    column->addWidget(new MenuDivider(this));
    // All three menus stay in the column for the panel's whole life; refresh() shows one and hides
    // the other two.
    updateMenu_ = new UpdateRequiredMenu(*models_.defaults, this);
    signedOutMenu_ = new SignedOutMenu(*models_.defaults, this);
    column->addWidget(updateMenu_);
    column->addWidget(signedOutMenu_);
    // Creates signedInMenu_, so it must run before the menu is added to the column.
    buildSignedInMenu();
    column->addWidget(signedInMenu_);

    connect(updateMenu_, &UpdateRequiredMenu::installRequested, this, &MenuContentView::installUpdate);
    connect(updateMenu_, &UpdateRequiredMenu::downloadRequested, this, &MenuContentView::downloadUpdate);
    connect(updateMenu_, &UpdateRequiredMenu::quitRequested, this, [this] {
        // An action the caller left empty makes the click do nothing.
        if (actions_.quit) {
            actions_.quit();
        }
    });
    connect(signedOutMenu_, &SignedOutMenu::signInRequested, this,
            [this] { openMeetingNotesWindow(std::nullopt); });
    connect(signedOutMenu_, &SignedOutMenu::quitRequested, this, [this] {
        if (actions_.quit) {
            actions_.quit();
        }
    });

    // Space records or stops wherever the focus is in the panel; a focused button takes it itself.
    space_ = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // The default context would let Space act for the whole window that holds the panel, not just
    // for the panel and its children.
    space_->setContext(Qt::WidgetWithChildrenShortcut);
    connect(space_, &QShortcut::activated, this, &MenuContentView::spaceShortcut);

    setFixedWidth(kWidth);
    connectModels();
    // The texts come before refresh(), which ends by measuring the height they need.
    retranslate();
    refresh();
}

MenuContentView::~MenuContentView() = default;

void MenuContentView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 9, 10, 9);
    row->setSpacing(9);
    brand_ = new CorvelBrandLockup(18, *models_.defaults, header);
    auto* slot = new PillSlot(header);
    // The title starts empty; updatePill() writes the first one when the constructor calls
    // retranslate().
    pill_ = new CorvelStatusPill(QString(), QStringLiteral("record.circle.fill"), Role::error, slot);
    slot->hold(pill_);
    pillSlot_ = slot;
    row->addWidget(brand_, 0, Qt::AlignVCenter);
    // Takes the spare width, which keeps the brand at the left edge and the pill at the right.
    row->addStretch(1);
    row->addWidget(pillSlot_, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

// Wraps a widget in a box that carries its margins. The box is what items_ holds and what gets
// hidden, so the margins disappear with the content. It needs signedInMenu_ to exist, and it takes
// over the content, which is created without a parent.
QWidget* MenuContentView::padded(QWidget* content, int left, int top, int right, int bottom) {
    auto* box = new QWidget(signedInMenu_);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    content->setParent(box);
    layout->addWidget(content);
    return box;
}

// Stacks widgets without gaps under one parent, so a single hide removes the group together with
// its divider. A row inside can still be hidden alone, as applyRows() does with the last note.
QWidget* MenuContentView::section(std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget(signedInMenu_);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* widget : widgets) {
        widget->setParent(box);
        layout->addWidget(widget);
    }
    return box;
}

void MenuContentView::buildSignedInMenu() {
    // Created first, because padded() and section() make their boxes children of it.
    signedInMenu_ = new QWidget(this);
    const UserDefaults& defaults = *models_.defaults;

    meetingEndedBanner_ = new MeetingEndedMenuBanner(defaults);
    silenceBanner_ = new SilenceWarningBanner(defaults);
    meetingDetectedBanner_ = new MeetingDetectedMenuBanner(defaults, models_.appResolver);
    advisoryBanner_ = new UpdateAdvisoryMenuBanner(defaults);
    recordButton_ = new MenuRecordButton;
    preflight_ = new AccountPreflightView(defaults);
    permissionWarning_ = new CapturePermissionWarning(defaults);
    errorBanner_ = new RecordingErrorMenuBanner(defaults);
    transientBanner_ = new TransientNoticeBanner(QString(), *models_.motion);
    // An empty holder: applyStopNotice() puts a banner in it when there is a notice and deletes it
    // afterwards.
    stopSlot_ = new QWidget;
    auto* stopLayout = new QVBoxLayout(stopSlot_);
    stopLayout->setContentsMargins(0, 0, 0, 0);

    // The mute callback holds a guarded pointer, so a call after the view model has gone does
    // nothing.
    levelsView_ = new RecordingLevelsView(*models_.levels, *models_.sourceMutes, defaults,
                                          [coordinator = QPointer<RecordingViewModel>(models_.coordinator)] {
                                              if (coordinator) {
                                                  coordinator->toggleMicrophoneMute();
                                              }
                                          });
    // Gets the transcript and the clock directly; this class only places the line and renews its
    // language.
    reconnectingLine_ = new MenuReconnectingLine(*models_.transcript, *models_.clock, defaults);
    liveMeetingRow_ =
        new MenuItemButton(MenuItemButton::Leading::symbol(QStringLiteral("rectangle.on.rectangle")));
    processingRow_ = new MenuItemButton(MenuItemButton::Leading::progress());
    notesRow_ = new MenuItemButton(MenuItemButton::Leading::productIcon(CorvelProductIconName::home, 14));
    lastNoteRow_ = new MenuItemButton(MenuItemButton::Leading::productIcon(CorvelProductIconName::clock, 13));
    settingsRow_ = new MenuItemButton(MenuItemButton::Leading::symbol(QStringLiteral("gearshape")));
    quitRow_ = MenuQuitRow::make(nullptr);

    // Indexes items_ by the enum's value, so the order of the enum is also the order of the rows
    // on screen.
    auto at = [this](SignedInMenuItem item) -> QWidget*& { return items_[static_cast<std::size_t>(item)]; };
    // Rows above the record button have 8 at the top and 0 at the bottom, rows below it 0 and 6,
    // and the button 8 on both sides. Margins of neighbours therefore do not pile up: a banner
    // above the button stands 0 + 8 = 8 from it, one below it 8 + 0 = 8, and two lower rows are 6
    // + 0 = 6 apart.
    at(SignedInMenuItem::meetingEndedBanner) = padded(meetingEndedBanner_, 8, 8, 8, 0);
    at(SignedInMenuItem::silenceWarning) = padded(silenceBanner_, 8, 8, 8, 0);
    at(SignedInMenuItem::meetingDetectedBanner) = padded(meetingDetectedBanner_, 8, 8, 8, 0);
    at(SignedInMenuItem::updateAdvisoryBanner) = padded(advisoryBanner_, 8, 8, 8, 0);
    at(SignedInMenuItem::recordButton) = padded(recordButton_, 8, 8, 8, 8);
    at(SignedInMenuItem::accountPreflight) = padded(preflight_, 8, 0, 8, 6);
    at(SignedInMenuItem::capturePermissionWarning) = padded(permissionWarning_, 8, 0, 8, 6);
    at(SignedInMenuItem::errorBanner) = padded(errorBanner_, 8, 0, 8, 6);
    at(SignedInMenuItem::transientNotice) = padded(transientBanner_, 8, 0, 8, 6);
    at(SignedInMenuItem::stopNotice) = padded(stopSlot_, 8, 0, 8, 6);
    // The divider belongs to the section, so it does not stay behind as a stray line when the
    // section is hidden.
    at(SignedInMenuItem::recordingSection) =
        section({new MenuDivider, levelsView_, reconnectingLine_, liveMeetingRow_});
    at(SignedInMenuItem::processingSection) = section({new MenuDivider, processingRow_});
    at(SignedInMenuItem::notesSection) = section({new MenuDivider, notesRow_, lastNoteRow_});
    at(SignedInMenuItem::divider) = new MenuDivider(signedInMenu_);
    at(SignedInMenuItem::settingsRow) = settingsRow_;
    at(SignedInMenuItem::quitRow) = quitRow_;

    auto* layout = new QVBoxLayout(signedInMenu_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Every entry must be set by now, since the loop dereferences each one. This is also where the
    // quit and settings rows, made without a parent, get their owner.
    for (QWidget* item : items_) {
        item->setParent(signedInMenu_);
        layout->addWidget(item);
    }

    connect(meetingEndedBanner_, &MeetingEndedMenuBanner::stopRequested, this,
            &MenuContentView::stopFromMeetingEndedReminder);
    connect(meetingEndedBanner_, &MeetingEndedMenuBanner::keepRequested, this,
            [this] { models_.coordinator->dismissMeetingEndedReminder(); });
    connect(silenceBanner_, &SilenceWarningBanner::dismissRequested, this,
            [this] { models_.coordinator->dismissSilenceWarning(); });
    connect(meetingDetectedBanner_, &MeetingDetectedMenuBanner::startRequested, this,
            &MenuContentView::startFromMeetingDetection);
    connect(meetingDetectedBanner_, &MeetingDetectedMenuBanner::notNowRequested, this, [this] {
        // The panel works without a detection controller; the banner's buttons then have no
        // effect.
        if (models_.detection != nullptr) {
            models_.detection->dismissActivePrompt();
        }
    });
    connect(meetingDetectedBanner_, &MeetingDetectedMenuBanner::disableAppRequested, this, [this] {
        if (models_.detection != nullptr) {
            models_.detection->disableActivePromptApp();
        }
    });
    connect(advisoryBanner_, &UpdateAdvisoryMenuBanner::installRequested, this,
            &MenuContentView::installUpdate);
    // Shares its slot with the Space shortcut, so a click and the key follow the same path.
    connect(recordButton_, &QAbstractButton::clicked, this, &MenuContentView::performRecordAction);
    connect(preflight_, &AccountPreflightView::upgradeRequested, this,
            [this] { PlansPageOpener::open(*models_.account, *models_.urlOpener); });
    connect(permissionWarning_, &CapturePermissionWarning::grantRequested, this,
            [this] { models_.permissionManager->requestAudioCapturePermission(); });
    connect(permissionWarning_, &CapturePermissionWarning::systemSettingsRequested, this, [this] {
        if (actions_.openSoundSettings) {
            actions_.openSoundSettings();
        }
    });
    connect(errorBanner_, &RecordingErrorMenuBanner::recoveryRequested, this,
            [this](const RecoveryAction& action) { models_.coordinator->performRecoveryAction(action); });
    connect(errorBanner_, &RecordingErrorMenuBanner::retryRequested, this,
            [this] { models_.coordinator->retryLastOperation(); });
    connect(errorBanner_, &RecordingErrorMenuBanner::dismissRequested, this,
            [this] { models_.coordinator->dismissError(); });
    connect(liveMeetingRow_, &QAbstractButton::clicked, this, &MenuContentView::openLiveMeetingWindow);
    connect(processingRow_, &QAbstractButton::clicked, this,
            [this] { openMeetingNotesWindow(std::nullopt); });
    connect(notesRow_, &QAbstractButton::clicked, this, [this] { openMeetingNotesWindow(std::nullopt); });
    // Reads the path at the click instead of capturing it, so the newest note is opened even if it
    // changed after the row was connected.
    connect(lastNoteRow_, &QAbstractButton::clicked, this,
            [this] { openMeetingNotesWindow(models_.status->lastTranscriptPath()); });
    connect(settingsRow_, &QAbstractButton::clicked, this, &MenuContentView::openSettingsInWorkspace);
    connect(quitRow_, &QAbstractButton::clicked, this, [this] {
        if (actions_.quit) {
            actions_.quit();
        }
    });
}

// Wires model changes to a full redraw. refresh() works from current values and not from the
// signal's arguments, so signals may arrive in any order or several for one change.
void MenuContentView::connectModels() {
    // Qt lets a slot take fewer arguments than its signal, so signals of any signature fit here.
    // With this as the receiver, the connections end when the panel is destroyed.
    const auto refreshOn = [this](auto* sender, auto signal) {
        connect(sender, signal, this, &MenuContentView::refresh);
    };
    refreshOn(models_.noticeCenter, &AppNoticeCenter::noticesChanged);
    RecordingStatusModel* status = models_.status;
    refreshOn(status, &RecordingStatusModel::stateChanged);
    refreshOn(status, &RecordingStatusModel::activeTranscriptionCountChanged);
    refreshOn(status, &RecordingStatusModel::backgroundProcessingPhaseChanged);
    refreshOn(status, &RecordingStatusModel::isNotHearingSpeechChanged);
    refreshOn(status, &RecordingStatusModel::errorMessageChanged);
    refreshOn(status, &RecordingStatusModel::recordingErrorChanged);
    refreshOn(status, &RecordingStatusModel::stopNoticeChanged);
    refreshOn(status, &RecordingStatusModel::transientNoticeChanged);
    refreshOn(status, &RecordingStatusModel::lastTranscriptPathChanged);
    refreshOn(models_.permissions, &PermissionStatusModel::hasAudioCapturePermissionChanged);
    refreshOn(models_.meetingDetectionPrompt, &MeetingDetectionPromptModel::activePromptChanged);
    refreshOn(models_.meetingEndedReminder, &MeetingEndedReminderModel::activeReminderChanged);
    refreshOn(models_.account, &AccountModel::statusChanged);
    refreshOn(models_.account, &AccountModel::entitlementChanged);
    refreshOn(models_.account, &AccountModel::updateRequirementChanged);
    refreshOn(models_.account, &AccountModel::recordingAuthorizationChanged);
    refreshOn(models_.account, &AccountModel::invalidationMessageChanged);
    // What refresh() reads for this signal is canCheckForUpdates(), which the update menu and the
    // advisory banner receive.
    refreshOn(models_.updater, &AppUpdater::availableUpdateVersionChanged);
    // The timer reaches the pill only.
    connect(models_.timer, &RecordingTimerModel::displayedDurationSecondsChanged, this,
            &MenuContentView::updatePill);
    connect(models_.timer, &RecordingTimerModel::countdownEndSecondsChanged, this,
            &MenuContentView::updatePill);
    // A language change needs both calls: retranslate() sets the fixed labels, refresh() the texts
    // that depend on state, such as the record button's title, and then the new height.
    followAppLanguage(*models_.defaults, this, [this] {
        retranslate();
        refresh();
    });
}

QString MenuContentView::text(const QString& key) const {
    return LocalizationSupport::localizedString(key, *models_.defaults);
}

// Copies what the rules need in one go, so the choice of menu and the presence of each row rest on
// the same values.
MenuState MenuContentView::currentState() const {
    MenuState state;
    const RecordingStatusModel& status = *models_.status;
    state.recordingState = status.state();
    state.activeTranscriptionCount = status.activeTranscriptionCount();
    // Only the source is kept. Without a requirement the field stays empty, which the rules read
    // as no forced update.
    if (const auto& requirement = models_.account->updateRequirement()) {
        state.updateRequirement = requirement->source;
    }
    state.accountStatus = models_.account->status().kind();
    state.isNotHearingSpeech = status.isNotHearingSpeech();
    state.hasCapturePermission = models_.permissions->hasAudioCapturePermission();
    state.hasErrorMessage = status.errorMessage().has_value();
    state.hasStopNotice = status.stopNotice().has_value();
    if (const auto& notice = status.transientNotice()) {
        // Every kind that is not info is treated as a quota warning; info becomes an ordinary
        // recording notice.
        state.transientNoticeCategory = MenuContentRules::transientNoticeCategory(!notice->kind.isInfo());
    }
    state.hasActivePrompt = models_.meetingDetectionPrompt->activePrompt().has_value();
    state.hasActiveReminder = models_.meetingEndedReminder->activeReminder().has_value();
    state.menuBarNotices = models_.noticeCenter->deliveredNotices(AppNoticeDeliveryChannel::menuBar);
    return state;
}

QString MenuContentView::processingStatusText() const {
    return MenuContentRules::processingStatusText(models_.status->activeTranscriptionCount(),
                                                  models_.status->backgroundProcessingPhase(),
                                                  *models_.defaults);
}

// Renews texts that follow the language. Those that also depend on the recording state, the count
// or the last note are set in refresh(), so both callers run that next.
void MenuContentView::retranslate() {
    meetingEndedBanner_->retranslate();
    meetingDetectedBanner_->retranslate();
    advisoryBanner_->retranslate();
    preflight_->retranslate();
    permissionWarning_->retranslate();
    errorBanner_->retranslate();
    levelsView_->refresh();
    reconnectingLine_->retranslate();
    updateMenu_->retranslate();
    signedOutMenu_->retranslate();

    liveMeetingRow_->setLabel(text(QStringLiteral("menu_open_live_meeting")));
    // The accessible name is read back from the row, so it has to follow setLabel(); the rows
    // below use the same order.
    liveMeetingRow_->setAccessibleName(liveMeetingRow_->text());
    liveMeetingRow_->setAccessibleDescription(text(QStringLiteral("meeting_notes")));
    notesRow_->setLabel(text(QStringLiteral("menu_open_corvel")));
    notesRow_->setAccessibleName(notesRow_->text());
    notesRow_->setAccessibleDescription(text(QStringLiteral("meeting_notes")));
    settingsRow_->setLabel(text(QStringLiteral("settings")));
    settingsRow_->setAccessibleName(settingsRow_->text());
    settingsRow_->setAccessibleDescription(text(QStringLiteral("settings")));
    MenuQuitRow::retranslate(quitRow_, *models_.defaults);
    recordButton_->setToolTip(text(QStringLiteral("menu_recording_space_hint")));
    // The pill's title is a translated pattern around the timer text, so a new language changes it
    // even while the timer stands still.
    updatePill();
}

void MenuContentView::updatePill() {
    // A name before :: is looked up as a namespace or type only, so text::fillPlaceholders reaches
    // the namespace even though the member function text() has the same name.
    const QString title = text::fillPlaceholders(text(QStringLiteral("menu_recording_status")),
                                                 {models_.timer->menuBarTimerText()});
    // The timer may signal without changing the visible text; an equal title skips the repaint and
    // the fit.
    if (title != pill_->title()) {
        pill_->setTitle(title);
        pill_->setAccessibleName(title);
        // The cast holds because buildHeader() stores nothing but a PillSlot in this field. The
        // slot is hidden between recordings, so it is asked directly.
        static_cast<PillSlot*>(pillSlot_)->fit();
    }
}

// Redraws the panel from a new snapshot. It may be called at any time after construction and as
// often as needed, since the steps compare with or overwrite what is already there.
void MenuContentView::refresh() {
    const MenuState state = currentState();
    menuKind_ = MenuContentRules::menuKind(state);
    pillSlot_->setVisible(state.isRecording());
    updateMenu_->setVisible(menuKind_ == MenuKind::updateRequired);
    signedOutMenu_->setVisible(menuKind_ == MenuKind::signedOut);
    signedInMenu_->setVisible(menuKind_ == MenuKind::signedIn);
    // Fills only the menu on show; a hidden one may hold old content, which is replaced by the
    // refresh that shows it.
    switch (menuKind_) {
    case MenuKind::updateRequired:
        updateMenu_->setCanInstall(models_.updater->canCheckForUpdates());
        break;
    case MenuKind::signedOut:
        signedOutMenu_->setInvalidationMessage(signedOutReason());
        break;
    case MenuKind::signedIn:
        applySignedIn(state);
        break;
    }
    // Comes last, because the steps above show, hide and reword rows and so change the height.
    fitHeight();
}

// Gives the line for the signed-out menu. The account's own message wins, a live keychain notice
// comes second, and an empty result means there is no reason to show.
std::optional<QString> MenuContentView::signedOutReason() const {
    if (const std::optional<QString>& invalidation = models_.account->invalidationMessage()) {
        return invalidation;
    }
    // A locked or missing keyring reads as being signed out at start: the menu says why.
    if (const auto keychain = MenuContentRules::keychainNotice(
            models_.noticeCenter->deliveredNotices(AppNoticeDeliveryChannel::menuBar))) {
        return keychain->message;
    }
    return std::nullopt;
}

void MenuContentView::applySignedIn(const MenuState& state) {
    // Runs through the enum by number, so kSignedInMenuItemCount must match the enum and a new
    // item needs both the count and a widget in items_.
    for (int index = 0; index < kSignedInMenuItemCount; ++index) {
        const auto item = static_cast<SignedInMenuItem>(index);
        QWidget* widget = items_.at(static_cast<std::size_t>(index));
        const bool present = MenuContentRules::isPresent(item, state);
        // True when the two disagree: present but hidden, or absent but not hidden. isHidden()
        // reads the row's own flag, whereas isVisible() would also be false for every row while
        // the panel itself is closed.
        if (present == widget->isHidden()) {
            widget->setVisible(present);
        }
    }
    // The steps from here on run after the loop, because applyPreflight() may hide again a row
    // that the loop has just shown.
    applyBanners(state);
    applyRecordButton(state);
    applyPreflight();
    applyStopNotice(state);
    applyRows(state);
}

// Fills each banner that has a value. One without a value keeps its old content, which is not seen
// because isPresent() demands the same value before it shows the row.
void MenuContentView::applyBanners(const MenuState& state) {
    if (const auto& reminder = models_.meetingEndedReminder->activeReminder()) {
        meetingEndedBanner_->setReminder(*reminder);
    }
    if (const auto& prompt = models_.meetingDetectionPrompt->activePrompt()) {
        meetingDetectedBanner_->setPrompt(*prompt);
    }
    if (const auto notice =
            MenuContentRules::menuNotice(state.menuBarNotices, AppNoticeCategory::updateAdvisory)) {
        // Whether an install can be offered is read anew on each refresh, and once more at the
        // click in installUpdate().
        advisoryBanner_->setNotice(notice->title, notice->message, models_.updater->canCheckForUpdates());
    }
    if (const auto& message = models_.status->errorMessage()) {
        errorBanner_->setError(*message, models_.status->recordingError());
    }
    // The recording's own short notice first; else a sign-in the keychain will not keep.
    std::optional<QString> transient;
    if (const auto& notice = models_.status->transientNotice()) {
        transient = notice->message;
    } else if (const auto keychain = MenuContentRules::keychainNotice(state.menuBarNotices)) {
        transient = keychain->message;
    }
    if (transient) {
        transientBanner_->message()->setText(*transient);
        transientBanner_->setAccessibleName(*transient);
    }
    // The order matters: both callbacks are tested for being set before the first is called.
    // Without an opener the button is not offered, as it could do nothing.
    permissionWarning_->setOffersSystemSettings(
        actions_.systemSettingsAvailable && actions_.openSoundSettings && actions_.systemSettingsAvailable());
}

void MenuContentView::applyRecordButton(const MenuState& state) {
    // Remembers what the button shows, so performRecordAction() acts on what the user saw when
    // pressing it.
    drawnAsRecording_ = state.isRecording();
    const RecordingAuthorization& authorization = models_.account->recordingAuthorization();
    const QString title =
        text(RecordButtonRules::titleKey(drawnAsRecording_, authorization, models_.clock->now()));
    recordButton_->setRecordingLook(drawnAsRecording_);
    // A new text can need another size, so the layout is told; an equal text causes no layout
    // work.
    if (title != recordButton_->text()) {
        recordButton_->setText(title);
        recordButton_->updateGeometry();
    }
    recordButton_->setAccessibleName(title);
    recordButton_->setAccessibleDescription(text(RecordButtonRules::accessibilityHintKey(drawnAsRecording_)));
    // Also governs the shortcut, because spaceShortcut() tests the button's enabled state before
    // it acts.
    recordButton_->setEnabled(
        RecordButtonRules::isEnabled(drawnAsRecording_, state.hasCapturePermission, authorization));
}

// Picks the account line below the record button and fills it. One reading of the clock serves the
// whole method, so the chosen wording and the time put into it cannot disagree.
void MenuContentView::applyPreflight() {
    const RecordingAuthorization& authorization = models_.account->recordingAuthorization();
    const AccountPreflightKind kind =
        RecordButtonRules::preflight(authorization, models_.account->status().kind());
    const QDateTime now = models_.clock->now();
    const UserDefaults& defaults = *models_.defaults;
    QString line;
    bool upgrade = false;
    switch (kind) {
    case AccountPreflightKind::realtimeUnavailable:
        line = text(QStringLiteral("recording_realtime_unavailable_plan"));
        break;
    case AccountPreflightKind::remainingTime: {
        // The dereference relies on RecordButtonRules::preflight() choosing this kind only for an
        // authorization that holds an entitlement; quotaBlock below relies on the same.
        const APIEntitlement& entitlement = *authorization.entitlement();
        line = text::fillPlaceholders(text(RecordButtonRules::remainingTimeKey(entitlement, now)),
                                      {entitlement.formattedRemaining(defaults, now)});
        break;
    }
    case AccountPreflightKind::quotaBlock: {
        const APIEntitlement& entitlement = *authorization.entitlement();
        line = RecordButtonRules::quotaBlockMessage(entitlement, defaults, now);
        // The one case that can offer the upgrade link; in the others the flag stays false.
        upgrade = RecordButtonRules::showsUpgradeLink(entitlement, models_.account->upgradeURL(), now);
        break;
    }
    case AccountPreflightKind::signedOutHelp:
        line = text(QStringLiteral("account_signed_out_help"));
        break;
    case AccountPreflightKind::graceExpired:
        line = text(QStringLiteral("account_grace_expired"));
        break;
    case AccountPreflightKind::nothing:
        break;
    }
    // Called for nothing as well, with an empty line, so no text from an earlier kind is left in
    // the view.
    preflight_->setContent(kind, line, upgrade);
    // An empty block takes no space: its padding goes with it.
    if (kind == AccountPreflightKind::nothing) {
        // Overrides isPresent(), which knows only whether a recording runs. The next refresh shows
        // the row in its loop, and this hides it again while there is still nothing to say.
        item(SignedInMenuItem::accountPreflight)->hide();
    }
}

void MenuContentView::applyStopNotice(const MenuState& state) {
    const std::optional<RecordingStopNotice>& notice = models_.status->stopNotice();
    // The second test guards the dereferences below, which read the model's notice and not the
    // snapshot.
    const bool shows = MenuContentRules::isPresent(SignedInMenuItem::stopNotice, state) && notice.has_value();
    // A banner takes its notice when it is built, so a different notice needs a new banner. An
    // equal one keeps the banner it has, and ordinary refreshes do not rebuild it.
    if (!shows || (stopBanner_ != nullptr && !(stopBanner_->notice() == *notice))) {
        delete stopBanner_; // NOLINT(cppcoreguidelines-owning-memory): a child the slot no longer shows
        stopBanner_ = nullptr;
    }
    // Reached with a null pointer both for a first notice and for a replaced one, since the branch
    // above clears the field.
    if (shows && stopBanner_ == nullptr) {
        stopBanner_ = new RecordingStopNoticeBanner(*notice, *models_.defaults, stopSlot_);
        stopSlot_->layout()->addWidget(stopBanner_);
        connect(stopBanner_, &RecordingStopNoticeBanner::startNewRecordingRequested, this,
                &MenuContentView::startNewRecordingFromStopNotice);
        connect(stopBanner_, &RecordingStopNoticeBanner::dismissRequested, this,
                &MenuContentView::dismissStopNotice);
    }
}

void MenuContentView::applyRows(const MenuState& state) {
    // At 0 the section is hidden, so the old label can stay.
    if (state.activeTranscriptionCount >= 1) {
        processingRow_->setLabel(processingStatusText(), CorvelTextRole::meta, Role::textMuted);
        processingRow_->setAccessibleName(processingRow_->text());
    }
    const std::optional<QString>& path = models_.status->lastTranscriptPath();
    // Hides the row alone; the notes section around it keeps its other row when there is no last
    // note.
    lastNoteRow_->setVisible(path.has_value());
    if (path) {
        const QString name = MenuContentRules::lastNoteName(*path);
        lastNoteRow_->setLabel(MenuContentRules::lastNoteLabel(name), CorvelTextRole::meta, Role::textMuted);
        // The label may be cut short, so the tooltip and the accessible name carry the whole name.
        lastNoteRow_->setToolTip(name);
        lastNoteRow_->setAccessibleName(name);
    }
}

void MenuContentView::fitHeight() {
    QLayout* column = layout();
    // Makes the layout work through pending changes first; otherwise the height could still be
    // that of the rows before the update.
    column->activate();
    const int height = column->totalHeightForWidth(kWidth);
    // A box layout answers -1 when none of its items ties height to width, so only a positive
    // value is used. Comparing with both limits means that the layout request caused by a new
    // height finds nothing left to do.
    if (height > 0 && (minimumHeight() != height || maximumHeight() != height)) {
        setFixedHeight(height);
    }
}

// Uses the same measure as fitHeight(), so a container that asks for the hint gets the height the
// panel fixes for itself.
QSize MenuContentView::sizeHint() const {
    return {kWidth, layout()->totalHeightForWidth(kWidth)};
}

bool MenuContentView::event(QEvent* event) {
    // The base class sees every event first and its answer is returned unchanged; fitting the
    // height is only an addition.
    const bool handled = QWidget::event(event);
    // A child's new size (a wrapped text, a shown item) reaches the panel as a layout request.
    if (event->type() == QEvent::LayoutRequest) {
        fitHeight();
    }
    return handled;
}

void MenuContentView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // The panel does not close itself; whoever holds it listens to this signal.
        Q_EMIT closeRequested();
        // A popup holding the panel closes itself on Escape as well.
        event->ignore();
        return;
    }
    // Return or Enter presses the focused button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
            button != nullptr && isAncestorOf(button)) {
            // A disabled button ignores click(), and the key still goes no further.
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// The shortcut receives Space before the focused widget does, so the press has to be handed on
// here. The record button is left out of that, because the lines below perform the same action for
// it. A disabled button does not count as taking the key, so Space then records or stops.
void MenuContentView::spaceShortcut() {
    // A focused control takes Space itself, as it would without the shortcut; so one press acts once.
    if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        button != nullptr && button != recordButton_ && isAncestorOf(button) && button->isEnabled()) {
        button->click();
        return;
    }
    // The other two menus have no record button on show, so Space does nothing there unless a
    // button has the focus.
    if (menuKind_ == MenuKind::signedIn && recordButton_->isEnabled()) {
        performRecordAction();
    }
}

void MenuContentView::performRecordAction() {
    // Copied before the call, because a state change during toggleRecording() would run refresh()
    // and overwrite the field; a start would then look like a stop and the window would stay
    // closed.
    const bool wasRecording = drawnAsRecording_;
    models_.coordinator->toggleRecording();
    if (!wasRecording) {
        openMeetingNotesWindow(std::nullopt);
    }
}

void MenuContentView::scheduleWindowOpening() {
    // The window opens after the click has finished, with the request already in the models.
    if (!actions_.openMeetingNotesWindow) {
        return;
    }
    // The application is the receiver and the callback is captured by copy, so the call still runs
    // if the panel is destroyed before the event loop gets to it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [open = actions_.openMeetingNotesWindow] { open(); },
        Qt::QueuedConnection);
}

void MenuContentView::openMeetingNotesWindow(const std::optional<QString>& selectingPath) {
    // The selection is stored before the opening is queued, so the window finds it when it opens.
    // An empty path asks for no particular note.
    models_.windowModel->requestSelection(selectingPath, false, std::nullopt);
    scheduleWindowOpening();
}

void MenuContentView::openLiveMeetingWindow() {
    // Without an active meeting the selection is left as it is, and the window opens all the same.
    if (const std::optional<QUuid>& meeting = models_.coordinator->activePendingMeetingID()) {
        models_.pendingMeetings->selectMeeting(*meeting);
    }
    scheduleWindowOpening();
}

void MenuContentView::openSettingsInWorkspace() {
    models_.windowModel->requestDestination(MeetingNotesDestination::Settings);
    scheduleWindowOpening();
}

// Serves both the update menu and the advisory banner.
void MenuContentView::installUpdate() {
    // Read again at the click: a recording may have started since the panel was drawn.
    if (models_.updater->canCheckForUpdates()) {
        models_.updater->checkForUpdates();
    }
}

void MenuContentView::downloadUpdate() {
    // The address the account gives comes first; the site's own address is the fallback when it
    // has none.
    if (const std::optional<QUrl> page = models_.account->updateURL()) {
        models_.urlOpener->open(*page);
        return;
    }
    // Resolved at the click, so an override of the service's addresses applies.
    models_.urlOpener->open(APIConfiguration::resolvedFromProcess(AppInfo::main().dictionary()).siteURL());
}

void MenuContentView::startFromMeetingDetection() {
    // Queued before the task starts, because a QCoro task runs at once up to its first suspension
    // and the request should already be in place by then.
    openMeetingNotesWindow(std::nullopt);
    // With this as the context, the callback is dropped if the panel goes first, while the task
    // itself runs on. The result is not used here.
    QCoro::connect(startFromPrompt(models_.coordinator), this, [](bool) {});
}

void MenuContentView::stopFromMeetingEndedReminder() {
    // Stopping opens no window, unlike starting from a prompt.
    QCoro::connect(stopFromReminder(models_.coordinator), this, [] {});
}

void MenuContentView::startNewRecordingFromStopNotice() {
    // Also leaves the notes window alone; only the recording is started.
    QCoro::connect(startNew(models_.coordinator), this, [](bool) {});
}

void MenuContentView::dismissStopNotice() {
    // Clearing the notice withdraws its menu-bar notice in the same call.
    models_.status->setStopNotice(std::nullopt);
}

} // namespace corvel
