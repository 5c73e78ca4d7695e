#pragma once

#include <QWidget>

#include <functional>

namespace corvel {

class AudioLevelRow;
class RecordingLevelsModel;
class RecordingSourceMuteModel;
class UserDefaults;

// The two meters of a running recording: system sound ("SYS") and microphone ("MIC"), the microphone
// row ending in the mute pill. A level change repaints the meters only; a mute change restyles the
// microphone row. Texts follow the app language. Main thread.
class RecordingLevelsView : public QWidget {
    Q_OBJECT

public:
    // Not owned: the composition root keeps the models and the defaults alive longer than the panel.
    // `toggleMicrophoneMute` is what pressing the pill does.
    RecordingLevelsView(RecordingLevelsModel& levels, RecordingSourceMuteModel& sourceMutes,
                        const UserDefaults& defaults, std::function<void()> toggleMicrophoneMute,
                        QWidget* parent = nullptr);

    AudioLevelRow* systemRow() const { return system_; }
    AudioLevelRow* microphoneRow() const { return microphone_; }

    // Texts and mute look again (after a language change).
    void refresh();

private:
    void applyLevels();
    void applyMutes();
    QString spokenValue(float level) const;

    RecordingLevelsModel& levels_;
    RecordingSourceMuteModel& sourceMutes_;
    const UserDefaults& defaults_;
    std::function<void()> toggleMicrophoneMute_;
    AudioLevelRow* system_;
    AudioLevelRow* microphone_;
    QString percentFormat_;
};

} // namespace corvel
