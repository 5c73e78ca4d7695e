/*
 * Ties the app's models to what the user sees: the notes window, the meeting prompt, the desktop
 * notifications and the optional tray. Signals of the models and the delegate, and the actions of
 * notifications, come in through connections made in the constructor. They end in a call on the
 * recording or detection side or in showWindow(), which builds a window when there is none and
 * otherwise reuses it. Windows delete themselves on close, so the shell tests its window pointers
 * before each use. The app must outlive the shell, which takes its callbacks out again when it
 * goes.
 */
#include "app/AppShell.h"

#include "account/AccountModel.h"
#include "app/AppTray.h"
#include "app/CorvelAppDelegate.h"
#include "app/DivuzoRoredarApp.h"
#include "app/StatusLabelAnnouncer.h"
#include "app/WindowActivation.h"
#include "detection/MeetingDetectionController.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "foundation/AppLogger.h"
#include "foundation/LocalizationSupport.h"
#include "notes/MeetingNoteItem.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppPresentationModel.h"
#include "notices/SystemNotificationAction.h"
#include "notices/SystemNotificationController.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingViewModel.h"
#include "ui/design/CorvelCard.h"
#include "ui/menubar/MeetingDetectionPromptWindow.h"
#include "ui/menubar/MeetingPromptBrandMark.h"
#include "ui/window/MeetingNotesView.h"

#include <QApplication>
#include <QCoroTask>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace corvel {
namespace {

const QString kMeetingEndedIdentifier = QStringLiteral("corvel.meeting-ended");
// Completed with the bundle id of the prompt's app: for "org.example.call" the notification is
// withdrawn as "corvel.meeting-detected.org.example.call", so prompts of two apps do not share an
// id.
const QString kMeetingDetectedPrefix = QStringLiteral("corvel.meeting-detected.");

void logUI(const QString& line) {
    AppLogger::ui().info(line);
}

} // namespace

AppShell::AppShell(DivuzoRoredarApp& app, CorvelAppDelegate& delegate, Environment environment,
                   QObject* parent)
    : QObject(parent)
    , app_(app)
    , delegate_(delegate)
    , environment_(std::move(environment)) {
    // A page maker given in the environment is kept. The default one reaches the app through the
    // shell, so it may run only while the shell lives.
    if (!environment_.notesPage) {
        // Every window is built from what the app hands to windows.
        environment_.notesPage = [this](QWidget* window) {
            return new MeetingNotesView(app_.makeWindowSession(), app_.windowEnvironment(), window);
        };
    }
    // The recovery action for the settings page: the window shows the destination the view model
    // stored in the window model.
    connect(&app_.model(), &RecordingViewModel::openSettingsRequested, this,
            [this] { openWindow(QString::fromLatin1(MeetingNotesWindow::kIdentifier)); });
    if (environment_.withTray) {
        // Owned by the shell as its Qt parent. Without a tray the pointer stays null, which
        // notesWindowClosed() has to allow for.
        tray_ = new AppTray(app_, environment_.trayPanel, this);
        connect(tray_, &AppTray::openRequested, this,
                [this] { openWindow(QString::fromLatin1(MeetingNotesWindow::kIdentifier)); });
        connect(tray_, &AppTray::quitRequested, this, &AppShell::quitRequested);
    }
    // Comes last because the routes connected here can open the notes window, which needs the page
    // maker set above.
    configure();
}

AppShell::~AppShell() {
    // The models outlive the shell: nothing they hold may call into it any more.
    AppBootstrap& record = app_.bootstrap();
    app_.systemNotifications().setOnAction({});
    disconnect(record.meetingEndedReminderModel.get(), nullptr, this, nullptr);
    disconnect(record.meetingDetectionPromptModel.get(), nullptr, this, nullptr);
    disconnect(&delegate_, nullptr, this, nullptr);
    // The windows' signals and answers lead back into the shell, so they go before its members do.
    // Once a closed window has deleted itself its pointer is null, and deleting null does nothing.
    delete notesWindow_.data();
    delete promptWindow_.data();
}

// Meant to run once per shell: a second call would connect each signal again, and one prompt or
// reminder would then be handled twice.
void AppShell::configure() {
    configureAppLifecycle();
    configureSystemNotificationRouting();
    configureMeetingDetectionPromptRouting();
}

void AppShell::configureAppLifecycle() {
    connect(&delegate_, &CorvelAppDelegate::initialWindowRouteRequested, this, [this] {
        app_.bootstrap().appPresentationModel->setPendingWindow(std::nullopt);
        openWindow(QString::fromLatin1(MeetingNotesWindow::kIdentifier));
    });
    connect(&delegate_, &CorvelAppDelegate::activationRequested, this, &AppShell::activateApplication);
}

void AppShell::configureSystemNotificationRouting() {
    SystemNotificationController& notifications = app_.systemNotifications();
    notifications.start();
    const QPointer self(this);
    // The controller keeps this handler and belongs to the app, not to the shell. The guarded
    // pointer turns an action that arrives after the shell is gone into nothing.
    notifications.setOnAction([self](const SystemNotificationAction& action) {
        if (AppShell* const shell = self.data(); shell != nullptr) {
            shell->route(action);
        }
    });
    const MeetingEndedReminderModel* const reminders = app_.bootstrap().meetingEndedReminderModel.get();
    connect(reminders, &MeetingEndedReminderModel::systemNotificationPresentationRequested, this,
            [this](const MeetingEndedReminder& reminder) {
                // The desktop notification is for a user who is looking elsewhere. With the app in
                // front, or the preference off, nothing is sent; both are asked at the moment of
                // the reminder, so a changed preference counts at once.
                if (isApplicationActive() ||
                    !app_.bootstrap().appPreferencesModel->meetingEndedNotificationsEnabled()) {
                    return;
                }
                const UserDefaults& defaults = app_.defaults();
                // The result is not used: a reminder the desktop does not show stays in the tray's panel.
                QCoro::connect(app_.systemNotifications().deliverMeetingEnded(reminder.title(defaults),
                                                                              reminder.message(defaults)),
                               this, [](bool) {});
            });
    connect(reminders, &MeetingEndedReminderModel::systemNotificationDismissalRequested, this,
            [this] { app_.systemNotifications().removeNotification(kMeetingEndedIdentifier); });
}

void AppShell::configureMeetingDetectionPromptRouting() {
    const MeetingDetectionPromptModel* const prompts = app_.bootstrap().meetingDetectionPromptModel.get();
    // Neither slot is handed a prompt: each asks the model for the active one when it runs, and
    // must accept that there may be none by then.
    connect(prompts, &MeetingDetectionPromptModel::windowPresentationRequested, this,
            &AppShell::presentPrompt);
    connect(prompts, &MeetingDetectionPromptModel::windowDismissalRequested, this, &AppShell::dismissPrompt);
}

// Maps a notification's action to a call on the models or to a window. The switch has no default,
// so a compiler that warns about unhandled enum values points out a kind added later without a
// case here.
void AppShell::route(const SystemNotificationAction& action) {
    const QString notes = QString::fromLatin1(MeetingNotesWindow::kIdentifier);
    RecordingViewModel& model = app_.model();
    const QPointer<RecordingViewModel> recording(&model);
    switch (action.kind()) {
    case SystemNotificationAction::Kind::openNote:
        // The selection is requested before the window is opened, so a window that has to be built
        // first already finds the note asked for in the model.
        app_.bootstrap().meetingNotesWindowModel->requestSelection(workspaceNoteURL(action.noteID()).path(),
                                                                   false, action.ownerID());
        openWindow(notes);
        return;
    case SystemNotificationAction::Kind::startRecording:
        promptStartRecording();
        return;
    case SystemNotificationAction::Kind::dismissMeetingPrompt:
        promptNotNow();
        return;
    case SystemNotificationAction::Kind::stopRecording:
        QCoro::connect(model.stopRecordingFromMeetingEndedReminder(), this, [] {});
        return;
    case SystemNotificationAction::Kind::keepRecording:
        model.dismissMeetingEndedReminder();
        return;
    case SystemNotificationAction::Kind::openMeetingDetected:
        openWindow(QString::fromLatin1(kPromptIdentifier));
        return;
    case SystemNotificationAction::Kind::startNewRecording:
        startRecordingInPlace([recording]() -> QCoro::Task<bool> {
            // The capture lives in the function object, which startRecordingInPlace() drops when
            // it returns, while this coroutine may still be waiting. The copy lives in the
            // coroutine's own frame. Nothing may read the capture after the first co_await.
            const QPointer<RecordingViewModel> starting = recording;
            RecordingViewModel* const viewModel = starting.data();
            if (viewModel == nullptr) {
                co_return false;
            }
            co_return co_await viewModel->startNewRecording();
        });
        return;
    case SystemNotificationAction::Kind::openMeetingEnded:
    case SystemNotificationAction::Kind::openRecordingStopped:
    case SystemNotificationAction::Kind::openHome:
        openWindow(notes);
        return;
    }
}

// A start that reports true leaves the windows as they are, so the user is not pulled away from
// the meeting. On false the notes window comes up, which gives a start that did not work a visible
// result.
void AppShell::startRecordingInPlace(std::function<QCoro::Task<bool>()> start) {
    QCoro::connect(start(), this, [this](bool recording) {
        if (!recording) {
            openWindow(QString::fromLatin1(MeetingNotesWindow::kIdentifier));
        }
    });
}

// Picks the channel for the active prompt. With the app in front it is the floating window, and
// both menu-bar channels are turned off. Otherwise the floating window is closed and
// deliverInBackground() tries a desktop notification, with the menu bar as the fallback. No
// channel is changed in that second case until the desktop has answered.
void AppShell::presentPrompt() {
    logUI(QStringLiteral("Meeting detection requestWindowPresentation"));
    AppBootstrap& record = app_.bootstrap();
    const std::optional<MeetingDetectionPrompt> prompt = record.meetingDetectionPromptModel->activePrompt();
    if (!prompt) {
        return;
    }
    // The notice is built only for its key. The channels are set under that key here and, after
    // the wait, in deliverInBackground(), so both speak of the same prompt.
    const QString key = AppNotice::meetingDetected(app_.defaults(), *prompt).deduplicationKey;
    AppNoticeCenter& notices = *record.appNoticeCenter;
    if (isApplicationActive()) {
        notices.setDelivery(AppNoticeDeliveryChannel::floatingPrompt, true, key);
        notices.setDelivery(AppNoticeDeliveryChannel::menuBar, false, key);
        notices.setDelivery(AppNoticeDeliveryChannel::menuBarIcon, false, key);
        // Not openWindow(): that would also bring a visible notes window forward, although the app
        // is active already.
        showWindow(QString::fromLatin1(kPromptIdentifier));
        return;
    }
    closeMeetingDetectionPromptWindow();
    const QPointer<MeetingDetectionPromptModel> prompts(record.meetingDetectionPromptModel.get());
    const QPointer<AppNoticeCenter> centre(&notices);
    const QPointer<SystemNotificationController> notifications(&app_.systemNotifications());
    const bool wanted = record.appPreferencesModel->meetingDetectedNotificationsEnabled();
    QCoro::connect(deliverInBackground(*prompt, key, prompts, centre, notifications, wanted), this, [] {});
}

// Works on values and guarded pointers and reads no member of the shell, because the shell or a
// model may go away while the desktop is asked. `wanted` is the preference as it was when the
// prompt came up; when it is false nothing is awaited and the fallback is set at once.
QCoro::Task<void> AppShell::deliverInBackground(MeetingDetectionPrompt prompt, QString key,
                                                QPointer<MeetingDetectionPromptModel> prompts,
                                                QPointer<AppNoticeCenter> centre,
                                                QPointer<SystemNotificationController> notifications,
                                                bool wanted) {
    bool delivered = false;
    if (SystemNotificationController* const controller = notifications.data();
        wanted && controller != nullptr) {
        delivered = co_await controller->deliverMeetingDetected(prompt);
    }
    // Answered, withdrawn or replaced while the desktop was asked: the channels stay as they are.
    const MeetingDetectionPromptModel* const promptModel = prompts.data();
    AppNoticeCenter* const noticeCentre = centre.data();
    if (promptModel == nullptr || noticeCentre == nullptr) {
        co_return;
    }
    if (const std::optional<MeetingDetectionPrompt>& active = promptModel->activePrompt();
        !active.has_value() || !(*active == prompt)) {
        co_return;
    }
    // The notification and the menu bar exclude each other. With `delivered` true all three
    // channels end up off, as the notification stands for the prompt; with false both menu-bar
    // channels come on. The floating prompt is off either way.
    noticeCentre->setDelivery(AppNoticeDeliveryChannel::floatingPrompt, false, key);
    noticeCentre->setDelivery(AppNoticeDeliveryChannel::menuBar, !delivered, key);
    noticeCentre->setDelivery(AppNoticeDeliveryChannel::menuBarIcon, !delivered, key);
    logUI(delivered ? QStringLiteral("Meeting detection delivered through Notification Center")
                    : QStringLiteral("Meeting detection using menu-bar fallback"));
}

// The notification's id is made from the prompt's app, so it can be withdrawn only while the model
// still holds the prompt. The window is found by name and closed in both cases.
void AppShell::dismissPrompt() {
    logUI(QStringLiteral("Meeting detection requestWindowDismissal"));
    if (const std::optional<MeetingDetectionPrompt> prompt =
            app_.bootstrap().meetingDetectionPromptModel->activePrompt()) {
        app_.systemNotifications().removeNotification(kMeetingDetectedPrefix + prompt->app.bundleID);
    }
    closeMeetingDetectionPromptWindow();
}

// Shared by the prompt window's button and the notification's start action, so both end alike: in
// a recording, or in the notes window when the start reports false or the model is gone.
void AppShell::promptStartRecording() {
    const QPointer<RecordingViewModel> recording(&app_.model());
    startRecordingInPlace([recording]() -> QCoro::Task<bool> {
        const QPointer<RecordingViewModel> starting = recording;
        RecordingViewModel* const model = starting.data();
        if (model == nullptr) {
            co_return false;
        }
        co_return co_await model->startRecordingFromMeetingDetectionPrompt();
    });
}

void AppShell::promptNotNow() {
    app_.meetingDetectionController().dismissActivePrompt();
}

// The prompt window's own button leads here; route() has no action for it.
void AppShell::promptDisableApp() {
    app_.meetingDetectionController().disableActivePromptApp();
}

// Searches the top-level windows by object name, so a prompt window that lacks the name stays
// open. The list is a copy and deletion on close is deferred to the event loop, so closing inside
// the loop is fine.
void AppShell::closeMeetingDetectionPromptWindow() {
    for (QWidget* const window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String(kPromptIdentifier)) {
            window->close();
        }
    }
}

// Activation goes first: a visible notes window is brought forward before the requested window is
// shown, so a prompt is raised after it and not covered by it.
void AppShell::openWindow(const QString& identifier) {
    activateApplication();
    showWindow(identifier);
}

// A window that still exists is shown again with the state it has; otherwise it is built now. An
// identifier that matches neither window leaves the pointer null, and nothing happens.
void AppShell::showWindow(const QString& identifier) {
    QWidget* window = nullptr;
    if (identifier == QLatin1String(MeetingNotesWindow::kIdentifier)) {
        window = notesWindow_ ? notesWindow_.data() : makeNotesWindow();
    } else if (identifier == QLatin1String(kPromptIdentifier)) {
        window = promptWindow_ ? promptWindow_.data() : makePromptWindow();
    }
    if (window == nullptr) {
        return;
    }
    if (window == promptWindow_.data()) {
        // The prompt floats over the user's work without taking the keyboard from it.
        window->show();
        window->raise();
        // A panel supplied by the environment sits in a plain QWidget, for which the cast gives
        // null; it is shown without being placed.
        if (auto* const prompt = qobject_cast<MeetingDetectionPromptWindow*>(window); prompt != nullptr) {
            prompt->place();
        }
        return;
    }
    bringToFront(*window);
}

// Brings forward only a notes window that is already showing; it neither builds one nor shows a
// hidden one. Qt counts a minimised window as visible, so that one passes the test too.
void AppShell::activateApplication() {
    if (QWidget* const window = notesWindow_.data(); window != nullptr && window->isVisible()) {
        bringToFront(*window);
    }
}

// Minimised is tested separately because isVisible() stays true for such a window. A notes window
// that is only minimised thus counts as not on screen here, unlike in activateApplication().
bool AppShell::hasVisibleWindows() const {
    const QWidget* const notes = notesWindow_.data();
    const QWidget* const prompt = promptWindow_.data();
    return (notes != nullptr && notes->isVisible() && !notes->isMinimized()) ||
           (prompt != nullptr && prompt->isVisible());
}

// Decides between the floating prompt and a desktop notification. A function given in the
// environment takes the place of Qt's own application state.
bool AppShell::isApplicationActive() const {
    if (environment_.isApplicationActive) {
        return environment_.isApplicationActive();
    }
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QWidget* AppShell::makeNotesWindow() {
    // With the window the account restores its session (once per process; later calls join). Started
    // before the window is built, a stored session's owner is known to it: the notes list starts
    // reading that owner's cache while the window is laid out.
    QCoro::connect(app_.bootstrap().accountModel->start(), this, [] {});
    auto* const window =
        new MeetingNotesWindow(app_.defaults(), environment_.notesPage); // deletes itself on close
    // Kept before notesWindowMade goes out, so that showWindow() called from a slot finds this
    // window and does not build a second one.
    notesWindow_ = window;
    // Announcements are spoken through the window now open: its view's status line, else its own.
    const auto* const view = qobject_cast<const MeetingNotesView*>(window->centralWidget());
    app_.announcer().setLabel(view != nullptr ? view->statusLabel() : window->statusLabel());
    connect(window, &MeetingNotesWindow::quitRequested, this, &AppShell::quitRequested);
    connect(window, &MeetingNotesWindow::closed, this, &AppShell::notesWindowClosed);
    // The first openings of the window's pages would pay for the faces' first use inside a frame;
    // the idle turns after the window is on screen pay it instead.
    connect(window, &MeetingNotesWindow::firstExposed, &warmUp_, &FirstUseWarmUp::start);
    // Sent while the window is still hidden: showWindow() brings it forward only after this method
    // returns, so listeners can connect in time for its first exposure.
    Q_EMIT notesWindowMade(window);
    return window;
}

void AppShell::notesWindowClosed() {
    // Asks for a host and not just for the tray object, which can exist on a desktop that has no
    // place to show it.
    if (tray_ != nullptr && tray_->hasHost()) {
        return; // the tray brings the window back and quits
    }
    // Without a tray nothing would be left on screen to get back to the app or to quit it.
    if (app_.bootstrap().recordingStatusModel->state() != RecordingState::recording) {
        AppLogger::lifecycle().notice(QStringLiteral("app.quit_on_window_close"));
        Q_EMIT quitRequested();
        return;
    }
    AppLogger::lifecycle().notice(QStringLiteral("app.window_closed_while_recording"));
    const UserDefaults& defaults = app_.defaults();
    QCoro::connect(
        sayStillRecording(
            QPointer(&app_.systemNotifications()),
            LocalizationSupport::localizedString(QStringLiteral("app_still_recording_title"), defaults),
            LocalizationSupport::localizedString(QStringLiteral("app_still_recording_body"), defaults)),
        this, [] {});
}

// Gets its texts as finished values, so it needs nothing from the shell while it waits. If
// notifications cannot be delivered it ends quietly, and the recording is not affected.
QCoro::Task<void> AppShell::sayStillRecording(QPointer<SystemNotificationController> notifications,
                                              QString title, QString body) {
    SystemNotificationController* controller = notifications.data();
    if (controller == nullptr) {
        co_return;
    }
    const bool allowed = co_await controller->canDeliver();
    // Read again because the app may have been torn down during the wait; the pointer taken before
    // it could dangle.
    controller = notifications.data();
    if (!allowed || controller == nullptr) {
        co_return;
    }
    NotificationContent content;
    content.title = std::move(title);
    content.body = std::move(body);
    content.threadIdentifier = QStringLiteral("corvel.recording");
    co_await controller->add(std::move(content), QStringLiteral("corvel.still-recording"));
}

QWidget* AppShell::makePromptWindow() {
    QWidget* window = nullptr;
    if (environment_.promptPanel) {
        window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // closeMeetingDetectionPromptWindow() finds the prompt by this name; without it the window
        // would stay open after the prompt was answered.
        window->setObjectName(QString::fromLatin1(kPromptIdentifier));
        auto* const layout = new QVBoxLayout(window); // owned by the window
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(environment_.promptPanel(window));
        window->setFixedSize(kPromptWidth, kPromptHeight);
    } else {
        // The panel places itself at the top right of its screen and names its window.
        MeetingDetectionPromptWindow::Callbacks answers;
        // The window holds these answers for as long as it lives, so each checks that the shell is
        // still there before calling it.
        const QPointer self(this);
        answers.onStartRecording = [self] {
            if (AppShell* const shell = self.data(); shell != nullptr) {
                shell->promptStartRecording();
            }
        };
        answers.onNotNow = [self] {
            if (AppShell* const shell = self.data(); shell != nullptr) {
                shell->promptNotNow();
            }
        };
        answers.onDisableApp = [self] {
            if (AppShell* const shell = self.data(); shell != nullptr) {
                shell->promptDisableApp();
            }
        };
        window = new MeetingDetectionPromptWindow(
            *app_.bootstrap().meetingDetectionPromptModel, app_.defaults(), std::move(answers),
            MeetingPromptBrandMark::resolvedIcon(QGuiApplication::desktopFileName()),
            &app_.applicationResolver());
    }
    // Closing frees the window and thereby clears promptWindow_, so a later prompt gets a new
    // window built from the prompt and language settings of that moment.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(LocalizationSupport::localizedString(
        QStringLiteral("meeting_detection_prompt_title"), app_.defaults()));
    promptWindow_ = window;
    return window;
}

} // namespace corvel
