#pragma once

#include "notices/MeetingDetectionPrompt.h"
#include "ui/design/CorvelBannerFrame.h"

class QLabel;
class QMenu;

namespace corvel {

class CorvelButton;
class CorvelSymbolButton;
class MeetingDetectionAppIcon;
class MeetingDetectionApplicationResolver;
class UserDefaults;

// Offers to record a meeting the app just detected: the app's tile, "meeting detected" and the
// wrapping subtitle naming the app, then start, not now and a menu whose one item stops detecting
// that app. The host decides what each does. Texts follow the app language. Main thread.
class MeetingDetectedMenuBanner : public CorvelBannerFrame {
    Q_OBJECT

public:
    // `resolver` may be null: the tile then shows the app kind's symbol.
    MeetingDetectedMenuBanner(const UserDefaults& defaults,
                              const MeetingDetectionApplicationResolver* resolver, QWidget* parent = nullptr);

    void setPrompt(const MeetingDetectionPrompt& prompt);
    const std::optional<MeetingDetectionPrompt>& prompt() const { return prompt_; }
    void retranslate();

    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    CorvelButton* startButton() const { return start_; }
    CorvelButton* notNowButton() const { return notNow_; }
    CorvelSymbolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return menu_; }
    QAction* disableAppAction() const { return disableApp_; }
    MeetingDetectionAppIcon* appIcon() const { return icon_; }

Q_SIGNALS:
    void startRequested();
    void notNowRequested();
    void disableAppRequested();

private:
    const UserDefaults& defaults_;
    std::optional<MeetingDetectionPrompt> prompt_;
    MeetingDetectionAppIcon* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    CorvelButton* start_;
    CorvelButton* notNow_;
    CorvelSymbolButton* more_;
    QMenu* menu_;
    QAction* disableApp_;
};

} // namespace corvel
