#pragma once

#include "notices/MeetingDetectionPrompt.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"

#include <QObject>

#include <optional>

class QAction;
class QLabel;
class QMenu;
class QWidget;

namespace corvel {

class CorvelButton;
class CorvelSymbolButton;
class MeetingDetectionAppIcon;
class MeetingDetectionApplicationResolver;
class UserDefaults;

// What an offer to record a just-detected meeting shows, in the tray menu's banner and in the floating
// prompt alike: the app's tile, "meeting detected", the subtitle naming the app, start, not now and a
// menu (behind the "more" button) whose one item stops detecting that app. It makes these controls in
// `host` and words them in the app language; the host lays them out, decides what each choice does and
// asks for new wording when the language changes. Main thread.
class MeetingPromptContent : public QObject {
    Q_OBJECT

public:
    // How big the controls are where they appear.
    struct Look {
        qreal appIconSize;
        CorvelTextRole titleRole;
        CorvelTheme::Role titleColor;
        CorvelTextRole subtitleRole;
        // Full-size buttons that take the keyboard's focus; compact ones otherwise.
        bool largeButtons;
        qreal moreSymbolSize;
        int moreFrame;
    };
    // The tray menu's banner.
    static constexpr Look kMenuBanner{
        34, CorvelTextRole::label, CorvelTheme::Role::text, CorvelTextRole::footnote, false, 15, 24};
    // The floating prompt's panel.
    static constexpr Look kFloatingPanel{
        52, CorvelTextRole::badge, CorvelTheme::Role::textMuted, CorvelTextRole::title, true, 18, 28};

    // `resolver` may be null: the tile then shows the app kind's symbol. `defaults` outlives this.
    MeetingPromptContent(const Look& look, const UserDefaults& defaults,
                         const MeetingDetectionApplicationResolver* resolver, QWidget* host);

    // Shows `prompt`'s app and subtitle; none keeps the tile as it was and empties the texts naming the
    // app.
    void setPrompt(const std::optional<MeetingDetectionPrompt>& prompt);
    const std::optional<MeetingDetectionPrompt>& prompt() const { return prompt_; }
    void retranslate();

    MeetingDetectionAppIcon* appIcon() const { return icon_; }
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    CorvelButton* startButton() const { return start_; }
    CorvelButton* notNowButton() const { return notNow_; }
    CorvelSymbolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return menu_; }
    QAction* disableAppAction() const { return disableApp_; }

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
