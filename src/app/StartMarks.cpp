#include "app/StartMarks.h"

#include "account/AccountModel.h"
#include "app/MeetingNotesWindow.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "ui/window/MeetingNotesView.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace corvel {

namespace {

qint64 monotonicNanoseconds() {
    // libstdc++'s steady clock is CLOCK_MONOTONIC, which every process of the machine shares.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the populated window shows: "wall" (the welcome flow), "update" or "notes" (the panes).
QByteArray shownContent(const MeetingNotesView* view) {
    if (view == nullptr) {
        return "page";
    }
    switch (view->gate().kind) {
    case MeetingNotesWindowGate::Kind::updateRequired:
        return "update";
    case MeetingNotesWindowGate::Kind::welcome:
        return "wall";
    case MeetingNotesWindowGate::Kind::layout:
        break;
    }
    return "notes";
}

QByteArray milliseconds(double value) {
    return QByteArray::number(value, 'f', 3);
}

// CPU time the calling thread used, in milliseconds: what a turn spent working, as against waiting
// for a core while the machine is busy.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

std::unique_ptr<StartMarks> StartMarks::fromEnvironment() {
    if (qEnvironmentVariable(kVariable) != QLatin1String("1")) {
        return nullptr;
    }
    return std::make_unique<StartMarks>();
}

StartMarks::StartMarks(Writer writer, QObject* parent)
    : QObject(parent)
    , writer_(std::move(writer)) {
    // The main thread's own scheduler figures (Linux): read at each turn's start and end.
    schedulerStats_.setFileName(QStringLiteral("/proc/thread-self/schedstat"));
    static_cast<void>(schedulerStats_.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    // A turn ends when the loop is about to wait; it began with the first event delivered after the
    // wait before (glib's dispatcher says when it blocks, but not when it wakes).
    if (QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
        dispatcher != nullptr) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &StartMarks::turnEnded);
    }
    if (QCoreApplication* const application = QCoreApplication::instance(); application != nullptr) {
        application->installEventFilter(this);
    }
}

StartMarks::~StartMarks() {
    if (QCoreApplication* const application = QCoreApplication::instance(); application != nullptr) {
        application->removeEventFilter(this);
    }
}

void StartMarks::write(const QByteArray& line) const {
    if (writer_) {
        writer_(line);
        return;
    }
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

void StartMarks::mark(const QByteArray& name, const QByteArray& fields) {
    write("corvel-mark " + name + " mono_ns=" + QByteArray::number(monotonicNanoseconds()) +
          (fields.isEmpty() ? QByteArray() : " " + fields) + "\n");
}

void StartMarks::turnBegan() {
    inTurn_ = true;
    turnStart_ = std::chrono::steady_clock::now();
    turnStartCpuMs_ = threadCpuMilliseconds();
    turnStartWaitMs_ = runQueueWaitMilliseconds();
}

void StartMarks::turnEnded() {
    if (!inTurn_) {
        return;
    }
    inTurn_ = false;
    const auto end = std::chrono::steady_clock::now();
    const double turn = std::chrono::duration<double, std::milli>(end - turnStart_).count();
    longestTurnMs_ = std::max(longestTurnMs_, turn);
    if (!populatedMarked_) {
        return;
    }
    const double cpu = threadCpuMilliseconds() - turnStartCpuMs_;
    if (turn >= kLongTurnMs) {
        mark("long_turn", "ms=" + milliseconds(turn) + " cpu_ms=" + milliseconds(cpu) +
                              " wait_ms=" + milliseconds(runQueueWaitMilliseconds() - turnStartWaitMs_));
    }
    countTurn(end, turn, cpu);
}

double StartMarks::runQueueWaitMilliseconds() {
    // "<ns on a core> <ns waiting for one> <time slices>"
    if (!schedulerStats_.isOpen() || !schedulerStats_.seek(0)) {
        return 0;
    }
    const QList<QByteArray> fields = schedulerStats_.read(96).split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() / 1e6 : 0;
}

void StartMarks::countTurn(std::chrono::steady_clock::time_point end, double turnMs, double cpuMs) {
    ++turns_;
    turnsLongestMs_ = std::max(turnsLongestMs_, turnMs);
    turnsLongestCpuMs_ = std::max(turnsLongestCpuMs_, cpuMs);
    if (end - turnsSince_ < kTurnsInterval) {
        return;
    }
    mark("turns", "count=" + QByteArray::number(turns_) + " longest_ms=" + milliseconds(turnsLongestMs_) +
                      " longest_cpu_ms=" + milliseconds(turnsLongestCpuMs_));
    turnsSince_ = end;
    turns_ = 0;
    turnsLongestMs_ = 0;
    turnsLongestCpuMs_ = 0;
}

void StartMarks::watch(MeetingNotesWindow& window) {
    if (watching_ || populatedMarked_) {
        return;
    }
    window_ = &window;
    watching_ = true;
    if (const auto* const view = qobject_cast<const MeetingNotesView*>(window.centralWidget());
        view != nullptr) {
        connect(&view->notesModel(), &MeetingNotesViewModel::isLoadingChanged, this, [this, view] {
            if (!view->notesModel().isLoading()) {
                listHasLoaded_ = true;
            }
        });
    }
    // Paints of any widget of the window count (once the list fills, only the list repaints); the
    // event filter sees them.
}

bool StartMarks::isPopulated(const MeetingNotesView& view, bool listHasLoaded) {
    switch (view.gate().kind) {
    case MeetingNotesWindowGate::Kind::updateRequired:
        return true;
    case MeetingNotesWindowGate::Kind::welcome: {
        const AccountModel* const account = view.environment().account;
        return account == nullptr || account->status().kind() != AccountModel::Status::Kind::checking;
    }
    case MeetingNotesWindowGate::Kind::layout: {
        const MeetingNotesViewModel& notes = view.notesModel();
        return !notes.isLoading() && (listHasLoaded || !notes.notes().isEmpty());
    }
    }
    return false;
}

bool StartMarks::eventFilter(QObject* watched, QEvent* event) {
    if (!inTurn_) {
        turnBegan();
    }
    if (!watching_ || event->type() != QEvent::Paint || !watched->isWidgetType()) {
        return false;
    }
    MeetingNotesWindow* const window = window_.data();
    if (window == nullptr) {
        watching_ = false;
        return false;
    }
    if (static_cast<QWidget*>(watched)->window() != window) {
        return false;
    }
    if (!paintMarked_) {
        paintMarked_ = true;
        mark("first_paint", {});
    }
    const auto* const view = qobject_cast<const MeetingNotesView*>(window->centralWidget());
    if (view == nullptr || isPopulated(*view, listHasLoaded_)) {
        populatedMarked_ = true;
        const qsizetype notes = view != nullptr ? view->notesModel().notes().size() : 0;
        // The turn painting now is not over yet: the longest until it began, and this one so far.
        const double current =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - turnStart_).count();
        mark("first_populated_paint",
             "shows=" + shownContent(view) + " notes=" + QByteArray::number(notes) +
                 " longest_turn_ms=" + milliseconds(std::max(longestTurnMs_, current)));
        watching_ = false;
        turnsSince_ = std::chrono::steady_clock::now();
    }
    return false;
}

} // namespace corvel
