#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace corvel {

class CorvelButton;
class CorvelSymbolButton;
class MeetingDetectionAppIcon;
class MeetingDetectionApplicationResolver;
class MeetingDetectionPromptModel;
class MeetingPromptBrandMark;
class MeetingPromptContent;
class UserDefaults;

// The floating window that offers to record a meeting the app just detected: a rounded panel with the
// prompt's content (the app's tile, "meeting detected", a wrapping subtitle, start, not now and a menu
// whose one item stops detecting that app), the app's name under the title and the product badge. The panel
// is 360 by 158 unless its texts need more height, which it then takes rather than cut the subtitle. It is a
// frameless tool window that stays on top, transparent around the panel's shadow, and places itself with the
// panel 20 pixels inside the top-right corner of its screen's available area (window managers that place
// windows themselves, and Wayland, may put it elsewhere). Return starts, Escape is "not now"; a press on the
// panel's background moves the window. The shell opens and closes it; while the model has no prompt it shows
// nothing. Main thread.
class MeetingDetectionPromptWindow : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void()> onStartRecording;
        std::function<void()> onNotNow;
        std::function<void()> onDisableApp;
    };

    static constexpr int kPanelWidth = 360;
    static constexpr int kPanelHeight = 158;
    static constexpr qreal kPanelCornerRadius = 16;
    static constexpr int kShadowPadding = 24;
    static constexpr int kScreenPadding = 20;
    static constexpr int kAppIconSize = 52;
    static inline const QString kObjectName = QStringLiteral("meeting-detection-prompt-window");

    // Not owned: the composition root keeps the model and the defaults alive longer than the window.
    // `badgeIcon` may be null (see MeetingPromptBrandMark::resolvedIcon); so may `resolver`, and the
    // app's tile then shows the app kind's symbol.
    MeetingDetectionPromptWindow(MeetingDetectionPromptModel& promptModel, const UserDefaults& defaults,
                                 Callbacks callbacks, QIcon badgeIcon,
                                 const MeetingDetectionApplicationResolver* resolver,
                                 QWidget* parent = nullptr);
    ~MeetingDetectionPromptWindow() override;

    // Pins the window to its corner; moves it only when it is more than a pixel away.
    void place();
    // Where `place()` puts the window, on the screen it would use; none without a screen.
    std::optional<QPoint> targetPosition() const;

    QWidget* panel() const { return panel_; }
    // 158, or more when the texts need it.
    int panelHeight() const;
    MeetingDetectionAppIcon* appIcon() const;
    QLabel* titleLabel() const;
    QLabel* nameLabel() const { return name_; }
    QLabel* subtitleLabel() const;
    MeetingPromptBrandMark* brandMark() const { return brand_; }
    CorvelButton* startButton() const;
    CorvelButton* notNowButton() const;
    CorvelSymbolButton* moreButton() const;
    QMenu* moreMenu() const;
    QAction* disableAppAction() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void followPrompt();
    void retranslate();
    const QPixmap& shadow();
    void fitPanel();

    MeetingDetectionPromptModel& promptModel_;
    const UserDefaults& defaults_;
    Callbacks callbacks_;
    QWidget* panel_;
    QVBoxLayout* column_ = nullptr;
    QHBoxLayout* header_;
    MeetingPromptContent* content_; // child of the panel
    QLabel* name_;
    MeetingPromptBrandMark* brand_;
    QPixmap shadow_;
    qreal shadowRatio_ = 0;
};

} // namespace corvel
