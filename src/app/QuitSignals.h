#pragma once

#include <QObject>

class QSocketNotifier;

namespace corvel {

// SIGTERM, SIGINT and SIGHUP end the app through its quit path instead of at once. The handler
// only writes the signal to a pipe the event loop watches and arms a 3 s alarm; the loop then runs
// the quit path. Should the loop not get there (stuck, or the quit path hangs), the alarm or a second
// signal makes every open recording's header final and ends the process with the first signal.
//
// Installed before anyone else handles these signals, so the WAV header registry leaves them to it.
class QuitSignals final : public QObject {
    Q_OBJECT

public:
    static constexpr unsigned kAlarmSeconds = 3;

    // Installs the handlers; once per process, before the application object exists.
    static void install();
    // The process received one of the signals and the quit path has not run yet.
    static bool requested();
    // Disarms the alarm: the quit path has finished.
    static void disarm();

    // Watches the pipe; emits `quitRequested` on the event loop after a signal.
    explicit QuitSignals(QObject* parent = nullptr);

Q_SIGNALS:
    void quitRequested(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace corvel
