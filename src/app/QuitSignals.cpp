#include "app/QuitSignals.h"

#include "audio/WavHeaderRegistry.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvel {
namespace {

int pipeEnds[2] = {-1, -1};
std::atomic<int> firstSignal{0};

// Async-signal-safe: the headers are made final, then the process ends as the first signal asks.
[[noreturn]] void endNow() {
    WavHeaderRegistry::refreshAll();
    const int signalNumber = firstSignal.load() != 0 ? firstSignal.load() : SIGTERM;
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    _exit(128 + signalNumber);
}

void onQuitSignal(int signalNumber) {
    int expected = 0;
    if (!firstSignal.compare_exchange_strong(expected, signalNumber)) {
        endNow(); // a second signal: the user insists
    }
    alarm(QuitSignals::kAlarmSeconds);
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
}

void onAlarm(int) {
    endNow();
}

} // namespace

void QuitSignals::install() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) {
        return;
    }
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return; // without the pipe the WAV header registry's own handlers take the signals
    }
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&action.sa_mask, signalNumber);
    }
    sigaddset(&action.sa_mask, SIGALRM);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
    struct sigaction alarmAction {};
    alarmAction.sa_handler = onAlarm;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
}

bool QuitSignals::requested() {
    return firstSignal.load() != 0;
}

void QuitSignals::disarm() {
    alarm(0);
}

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent) {
    if (pipeEnds[0] < 0) {
        return;
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this); // owned by this object
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (read(pipeEnds[0], &byte, 1) == 1) {
            Q_EMIT quitRequested(static_cast<int>(byte));
        }
    });
    if (requested()) {
        // A signal that came before the loop watched the pipe is still in it.
        notifier_->setEnabled(true);
    }
}

} // namespace corvel
