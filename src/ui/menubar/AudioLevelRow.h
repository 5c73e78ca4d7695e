#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace corvel {

class LevelMeterBar;
class MicrophoneMutePill;

// One meter row: the source's short tag (monospaced, 24 wide, red while the source is muted), the
// meter taking the rest of the width, and, when the row has both a title and an action for it, the
// mute pill. Main thread.
class AudioLevelRow : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString label;
        float level = 0.0F;
        bool muted = false;
        // The meter's spoken name; the tag when absent.
        std::optional<QString> accessibilityLabel;
        std::optional<QString> trailingButtonTitle;
        // The pill's spoken name; its title when absent.
        std::optional<QString> trailingButtonAccessibilityLabel;
        std::function<void()> trailingButtonAction;
    };

    static constexpr int kTagWidth = 24;

    explicit AudioLevelRow(QWidget* parent = nullptr);

    // Everything but the level; a change of the level alone goes through setLevel().
    void setContent(const Content& content);
    // Repaints the meter only.
    void setLevel(float level, const QString& spokenValue);

    QLabel* tag() const { return tag_; }
    LevelMeterBar* meter() const { return meter_; }
    // Null while the row has no pill.
    MicrophoneMutePill* pill() const;

private:
    QLabel* tag_;
    LevelMeterBar* meter_;
    MicrophoneMutePill* pill_;
    std::function<void()> action_;
};

} // namespace corvel
