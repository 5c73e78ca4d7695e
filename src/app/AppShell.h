#pragma once

#include "app/MeetingNotesWindow.h"
#include "notices/MeetingDetectionPrompt.h"
#include "ui/design/FirstUseWarmUp.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace corvel {

class AppNoticeCenter;
class AppTray;
class MeetingDetectionPromptModel;
class SystemNotificationController;
class CorvelAppDelegate;
class DivuzoRoredarApp;
class SystemNotificationAction;

// The app's scenes on the desktop: the meeting-notes window, the meeting-detection prompt window and
// the tray, and the switchboard between them and the models: the initial-window route of the
// delegate, the routing of notification clicks, of detected meetings and of the meeting-ended
// reminder, and the settings requests of the recording view model. Windows are made when opened and
// found again by their identifiers. Closing the notes window leaves the app in the tray; where the
// desktop has no tray for it, closing the window quits, unless a recording runs: then the app runs
// on and says so in a desktop notification (launching the app again brings the window back). Main
// thread only.
class AppShell final : public QObject {
    Q_OBJECT

public:
    static constexpr char kPromptIdentifier[] = "meeting-detection-prompt-window";
    static constexpr int kPromptWidth = 408;
    static constexpr int kPromptHeight = 206;

    using PageFactory = std::function<QWidget*(QWidget* parent)>;

    struct Environment {
        // Whether the application is the one the user works in; Qt's application state when absent.
        std::function<bool()> isApplicationActive;
        // The notes window's page: the meeting-notes view over the app's window environment when
        // absent. A prompt panel in a plain window of the prompt's size in place of the app's prompt
        // window, when given.
        PageFactory notesPage;
        PageFactory promptPanel;
        // The tray's panel; the tray's menu content when absent.
        PageFactory trayPanel;
        // Whether the tray is made (tests of the routing go without).
        bool withTray = true;
    };

    // `app` and `delegate` are not owned and outlive the shell.
    AppShell(DivuzoRoredarApp& app, CorvelAppDelegate& delegate, Environment environment,
             QObject* parent = nullptr);
    ~AppShell() override;

    // Installs the initial-window route and both routings, replacing what an earlier call installed.
    void configure();
    void configureAppLifecycle();
    void configureSystemNotificationRouting();
    void configureMeetingDetectionPromptRouting();

    // The notification action switch.
    void route(const SystemNotificationAction& action);
    // Runs `start` in a task; opens the notes window only when it ends without a running recording.
    void startRecordingInPlace(std::function<QCoro::Task<bool>()> start);
    // The prompt panel's three answers. None closes the window itself: each clears the active prompt,
    // whose dismissal closes it.
    void promptStartRecording();
    void promptNotNow();
    void promptDisableApp();
    // Closes every top-level window identified as the prompt window.
    void closeMeetingDetectionPromptWindow();

    // Activates the application, then opens (makes, un-minimises, raises) the window.
    void openWindow(const QString& identifier);
    // Opens the window without activating the application first.
    void showWindow(const QString& identifier);
    // Brings the open notes window (else the prompt) in front of the user.
    void activateApplication();
    bool hasVisibleWindows() const;

    MeetingNotesWindow* notesWindow() const { return notesWindow_.data(); }
    QWidget* promptWindow() const { return promptWindow_.data(); }
    AppTray* tray() const { return tray_; }
    // What the first window's first paint starts.
    const FirstUseWarmUp& firstUseWarmUp() const { return warmUp_; }

Q_SIGNALS:
    // The tray's quit row, the notes window's Ctrl+Q, or the window closed with no tray to go to.
    void quitRequested();
    // A notes window was made (it is not shown yet).
    void notesWindowMade(MeetingNotesWindow* window);

private:
    bool isApplicationActive() const;
    QWidget* makeNotesWindow();
    QWidget* makePromptWindow();
    void presentPrompt();
    // The background half of a presentation: the system notification, else the tray.
    static QCoro::Task<void> deliverInBackground(MeetingDetectionPrompt prompt, QString key,
                                                 QPointer<MeetingDetectionPromptModel> prompts,
                                                 QPointer<AppNoticeCenter> centre,
                                                 QPointer<SystemNotificationController> notifications,
                                                 bool wanted);
    void dismissPrompt();
    void notesWindowClosed();
    // Tells the desktop that the recording goes on with the window closed.
    static QCoro::Task<void> sayStillRecording(QPointer<SystemNotificationController> notifications,
                                               QString title, QString body);

    DivuzoRoredarApp& app_;
    CorvelAppDelegate& delegate_;
    Environment environment_;
    QPointer<MeetingNotesWindow> notesWindow_;
    QPointer<QWidget> promptWindow_;
    AppTray* tray_ = nullptr; // child of this
    // Started when the first notes window is first on screen, once per process: what it warms stays
    // warm.
    FirstUseWarmUp warmUp_;
};

} // namespace corvel
