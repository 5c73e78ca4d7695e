#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace corvel {

class AsyncClock;
class CorvelSymbolView;
class RecordingTranscriptModel;
class UserDefaults;

// The warning under the level meters once live transcription has been reconnecting for 30 seconds.
// While the transcript is reconnecting it checks at once and then every 5 seconds on the app's clock;
// in any other state it takes no space and no timer runs. Main thread.
class MenuReconnectingLine : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCheckIntervalMs = 5000;

    // Not owned: the composition root keeps the model, the clock and the defaults alive longer.
    MenuReconnectingLine(const RecordingTranscriptModel& transcript, const AsyncClock& clock,
                         const UserDefaults& defaults, QWidget* parent = nullptr);

    // Looks at the transcript now: shows or hides the line.
    void evaluate();
    void retranslate();
    bool isChecking() const;
    QLabel* label() const { return label_; }

private:
    void followState();

    const RecordingTranscriptModel& transcript_;
    const AsyncClock& clock_;
    const UserDefaults& defaults_;
    QTimer* timer_;
    CorvelSymbolView* icon_;
    QLabel* label_;
};

} // namespace corvel
