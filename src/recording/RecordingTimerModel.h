#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace corvel {

// The running clock of the menu bar, the menu and the notes sidebar, with the countdown to the end
// of the allowance. One instance for the life of the app. Main thread only.
class RecordingTimerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        qint64 displayedDurationSeconds READ displayedDurationSeconds NOTIFY displayedDurationSecondsChanged)

public:
    explicit RecordingTimerModel(qint64 displayedDurationSeconds = 0, QObject* parent = nullptr);

    // Elapsed recording time shown, in whole seconds.
    qint64 displayedDurationSeconds() const { return displayedDurationSeconds_; }
    // The recording time, in whole seconds, at which the allowance countdown reaches zero; nothing
    // when no countdown runs.
    std::optional<qint64> countdownEndSeconds() const { return countdownEndSeconds_; }
    // Written directly by the duration guard at the start and the stop of every recording.
    void setCountdownEndSeconds(std::optional<qint64> seconds);

    // The recorder's duration, many times a second: truncated to whole seconds (negative counts as
    // 0), so the views change once a second.
    void update(double recordingDuration);
    // Starts the countdown to `endingAt` seconds of recording (rounded up; negative counts as 0).
    void startCountdown(double endingAt);

    // "m:ss" or "h:mm:ss"; while a countdown runs, the time left after a minus sign (U+2212),
    // never below zero.
    QString menuBarTimerText() const;

Q_SIGNALS:
    void displayedDurationSecondsChanged(qint64 seconds);
    void countdownEndSecondsChanged();

private:
    static QString clockText(qint64 seconds);

    qint64 displayedDurationSeconds_ = 0;
    std::optional<qint64> countdownEndSeconds_;
};

} // namespace corvel
