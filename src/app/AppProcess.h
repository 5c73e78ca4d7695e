#pragma once

#include "app/AppShell.h"
#include "app/CorvelAppDelegate.h"
#include "app/DivuzoRoredarApp.h"
#include "app/QuitSignals.h"
#include "app/StartMarks.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>

namespace corvel {

class SingleInstance;

// The life of the process inside the event loop: it claims the single instance (a second launch
// forwards its URLs and ends, 0 when the running app took them, 1 when not), starts the app and its
// shell, lets the delegate bring up the main window a turn later, and runs the quit path.
//
// Quitting (the tray's quit row, the window's Ctrl+Q, closing the window where the desktop has no tray
// while nothing records, SIGTERM, SIGINT or SIGHUP) waits at most 2 s for the settings, the
// notice inbox, the keychain and the note files to write what is queued, makes every recording's
// WAV header final, then tears the app down. A recording in progress is not stopped: its marker
// stays, and the next start carries it on to its note. Main thread only.
class AppProcess final : public QObject {
    Q_OBJECT

public:
    static constexpr int kPendingWritesBudgetMs = 2000;

    struct Options {
        QString applicationID;
        // The URLs this launch was given.
        QList<QUrl> launchURLs;
        DivuzoRoredarApp::Inputs inputs;
        AppShell::Environment shell;
        // The benchmark marks; those CORVEL_MARKS asks for when none.
        std::unique_ptr<StartMarks> marks;
    };

    explicit AppProcess(Options options, QObject* parent = nullptr);
    ~AppProcess() override;

    // Starts the work on the event loop; the loop's exit code says how it ended.
    void begin();
    // The quit path; a second call while it runs does nothing.
    void quit();
    bool isQuitting() const { return quitting_; }

    DivuzoRoredarApp* app() const { return app_.get(); }
    AppShell* shell() const { return shell_.get(); }
    CorvelAppDelegate& delegate() { return delegate_; }
    StartMarks* marks() const { return marks_.get(); }

Q_SIGNALS:
    // The app and its shell are up (not emitted by a second launch).
    void started();
    // A later launch passed its activation token on; `kept` when the next window activation uses it.
    void activationTokenTaken(const QString& token, bool kept);

private:
    QCoro::Task<void> run();
    QCoro::Task<void> runQuit();

    Options options_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<StartMarks> marks_;
    CorvelAppDelegate delegate_;
    QuitSignals signals_;
    std::unique_ptr<DivuzoRoredarApp> app_;
    std::unique_ptr<AppShell> shell_;
    bool quitting_ = false;
};

} // namespace corvel
