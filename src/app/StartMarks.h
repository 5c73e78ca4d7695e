#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace corvel {

class MeetingNotesView;
class MeetingNotesWindow;

// Marks for benchmarks that run the app as a program of their own, written to standard error when the
// process starts with CORVEL_MARKS=1 (nothing is measured otherwise). One line each, fields after the
// name:
//   corvel-mark first_paint mono_ns=N
//   corvel-mark first_populated_paint mono_ns=N shows=S notes=K longest_turn_ms=T
//   corvel-mark long_turn mono_ns=N ms=T cpu_ms=U wait_ms=W
//   corvel-mark turns mono_ns=N count=C longest_ms=T longest_cpu_ms=U
// mono_ns is CLOCK_MONOTONIC (the same clock in every process) when the mark was taken; S is "wall"
// (the welcome flow), "update" or "notes" (the panes, with K notes listed). "Populated":
// the window shows what the user came for, the sign-in wall past the session check, the update page,
// or the notes list once it has loaded. A turn is one wake of the main thread's event loop, from the
// first event it delivers to its next wait; longest_turn_ms is the longest since the marks were made
// (with the process), and every turn of 16 ms or more after the populated paint gets a long_turn line.
// After the populated paint, the turns also add up to a turns line about once a second: the C turns
// that ended since the line before and the longest of them (written at the end of a turn, so an idle
// loop writes none and the lines never wake it). U is CPU time of the main thread in the turn (the
// longest of the turns for a turns line), W the time it waited for a core (the machine's load); the
// rest of a long turn it was blocked in a call. Main thread only.
class StartMarks final : public QObject {
    Q_OBJECT

public:
    using Writer = std::function<void(const QByteArray& line)>;

    static constexpr char kVariable[] = "CORVEL_MARKS";
    static constexpr double kLongTurnMs = 16;
    static constexpr std::chrono::milliseconds kTurnsInterval{1000};

    // The marks when the process environment asks for them; none otherwise.
    static std::unique_ptr<StartMarks> fromEnvironment();

    // Writes each line (with its newline) through `writer`; standard error when none.
    explicit StartMarks(Writer writer = {}, QObject* parent = nullptr);
    ~StartMarks() override;

    // Marks the first paint of `window` and its first populated paint. Only the first window watched
    // is marked: a window opened later is no start.
    void watch(MeetingNotesWindow& window);

    // Whether the view shows its content.
    static bool isPopulated(const MeetingNotesView& view, bool listHasLoaded);

    double longestTurnMs() const { return longestTurnMs_; }
    bool hasMarkedPopulatedPaint() const { return populatedMarked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void write(const QByteArray& line) const;
    void turnBegan();
    void turnEnded();
    void mark(const QByteArray& name, const QByteArray& fields);
    double runQueueWaitMilliseconds();
    void countTurn(std::chrono::steady_clock::time_point end, double turnMs, double cpuMs);

    Writer writer_;
    QPointer<MeetingNotesWindow> window_;
    bool watching_ = false;
    bool paintMarked_ = false;
    bool populatedMarked_ = false;
    bool listHasLoaded_ = false;
    bool inTurn_ = false;
    std::chrono::steady_clock::time_point turnStart_;
    double turnStartCpuMs_ = 0;
    double turnStartWaitMs_ = 0;
    QFile schedulerStats_;
    double longestTurnMs_ = 0;
    // The turns since the last turns line.
    std::chrono::steady_clock::time_point turnsSince_;
    int turns_ = 0;
    double turnsLongestMs_ = 0;
    double turnsLongestCpuMs_ = 0;
};

} // namespace corvel
