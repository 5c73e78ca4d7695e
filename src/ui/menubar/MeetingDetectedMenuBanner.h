#pragma once

#include "notices/MeetingDetectionPrompt.h"
#include "ui/design/CorvelBannerFrame.h"
#include "ui/menubar/MeetingPromptContent.h"

class QLabel;
class QMenu;

namespace corvel {

class CorvelButton;
class CorvelSymbolButton;
class MeetingDetectionAppIcon;
class MeetingDetectionApplicationResolver;
class UserDefaults;

// Offers to record a meeting the app just detected, in the tray menu: the prompt's content (the app's
// tile, "meeting detected" and the wrapping subtitle naming the app above start, not now and a menu
// whose one item stops detecting that app) on the accent banner. The host decides what each does and
// asks it to retranslate when the language changes. Main thread.
class MeetingDetectedMenuBanner : public CorvelBannerFrame {
    Q_OBJECT

public:
    // `resolver` may be null: the tile then shows the app kind's symbol.
    MeetingDetectedMenuBanner(const UserDefaults& defaults,
                              const MeetingDetectionApplicationResolver* resolver, QWidget* parent = nullptr);

    void setPrompt(const MeetingDetectionPrompt& prompt);
    const std::optional<MeetingDetectionPrompt>& prompt() const { return content_->prompt(); }
    void retranslate();

    QLabel* title() const { return content_->title(); }
    QLabel* subtitle() const { return content_->subtitle(); }
    CorvelButton* startButton() const { return content_->startButton(); }
    CorvelButton* notNowButton() const { return content_->notNowButton(); }
    CorvelSymbolButton* moreButton() const { return content_->moreButton(); }
    QMenu* moreMenu() const { return content_->moreMenu(); }
    QAction* disableAppAction() const { return content_->disableAppAction(); }
    MeetingDetectionAppIcon* appIcon() const { return content_->appIcon(); }

Q_SIGNALS:
    void startRequested();
    void notNowRequested();
    void disableAppRequested();

private:
    MeetingPromptContent* content_; // child of this banner
};

} // namespace corvel
