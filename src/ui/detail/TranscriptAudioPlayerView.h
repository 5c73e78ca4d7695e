#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QSlider;

namespace corvel {

class MeetingNoteAudioPlayer;
class UserDefaults;

// The playback card under a transcript: jump back 10 s, play or pause, jump forward 10 s, the elapsed
// time, a scrubber, the remaining time, an optional save-audio button and a status line. Everything
// it shows is the player's published state; it keeps none of its own. The scrubber seeks only when
// the user moves it (dragging, clicking the track, keys), never when the player moves it. Main thread.
class TranscriptAudioPlayerView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingTop = 14;
    static constexpr int kPaddingBottom = 14;
    static constexpr int kPaddingBottomWithStatus = 12;
    static constexpr double kJumpSeconds = 10;

    // `player` and `defaults` outlive the view. Without `onSaveAudio` there is no save button.
    TranscriptAudioPlayerView(MeetingNoteAudioPlayer& player, std::function<void()> onSaveAudio,
                              const UserDefaults& defaults, QWidget* parent = nullptr);

    // The player's error, else nothing while preparing or buffering, else the unavailable text when
    // there is no audio.
    std::optional<QString> statusMessage() const;

    QAbstractButton* jumpBackButton() const { return jumpBack_; }
    QAbstractButton* playButton() const { return play_; }
    QAbstractButton* jumpForwardButton() const { return jumpForward_; }
    QAbstractButton* saveButton() const { return save_; }
    QSlider* scrubber() const { return scrubber_; }
    QLabel* elapsedLabel() const { return elapsed_; }
    QLabel* remainingLabel() const { return remaining_; }
    QLabel* statusLabel() const { return status_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void syncTimes();
    void userMoved(int milliseconds);
    QString text(const char* key) const;

    MeetingNoteAudioPlayer* player_;
    const UserDefaults* defaults_;
    QAbstractButton* jumpBack_;
    QAbstractButton* play_;
    QAbstractButton* jumpForward_;
    QAbstractButton* save_ = nullptr;
    QLabel* elapsed_;
    QSlider* scrubber_;
    QLabel* remaining_;
    QLabel* status_;
    std::optional<int> lastSoughtMilliseconds_;
};

} // namespace corvel
