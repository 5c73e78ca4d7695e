/*
 * Creates the controls of a meeting offer inside a host widget and keeps their texts matched to
 * the current prompt. setPrompt stores the prompt, updates the tile and calls retranslate, which
 * rebuilds each text from the stored prompt and the defaults. Button clicks and the menu's action
 * are passed on as this object's own signals. No layout is made here, so the controls have no
 * arrangement until the host gives them one.
 */
#include "ui/menubar/MeetingPromptContent.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/shared/MeetingDetectionAppIcon.h"

#include <QLabel>
#include <QMenu>

namespace corvel {

namespace {

// The button's third argument is the opposite of `large`. Only large buttons have their focus
// policy set here, to accept focus by Tab and by click; the others keep the one CorvelButton gives
// them.
CorvelButton* choiceButton(CorvelButtonVariant variant, bool large, QWidget* host) {
    auto* button = new CorvelButton(QString(), variant, !large, host);
    if (large) {
        button->setFocusPolicy(Qt::StrongFocus);
    }
    return button;
}

// A text that wraps to the room the host gives it; its height follows its width, so nothing is cut.
QLabel* promptLabel(CorvelTextRole role, CorvelTheme::Role color, QWidget* host) {
    return corvelLabel(QString(), role, host,
                       {.wrap = true,
                        .horizontal = QSizePolicy::Expanding,
                        .vertical = QSizePolicy::Minimum,
                        .color = color});
}

} // namespace

// The host is the Qt parent of this object and of the controls, so it deletes them all. The tile
// starts with a default app until the first prompt. `menu_` must stay declared before
// `disableApp_`, whose initializer adds the action to it.
MeetingPromptContent::MeetingPromptContent(const Look& look, const UserDefaults& defaults,
                                           const MeetingDetectionApplicationResolver* resolver, QWidget* host)
    : QObject(host)
    , defaults_(defaults)
    , icon_(new MeetingDetectionAppIcon(MeetingDetectionApp{}, look.appIconSize, resolver, host))
    , title_(promptLabel(look.titleRole, look.titleColor, host))
    , subtitle_(promptLabel(look.subtitleRole, CorvelTheme::Role::textMuted, host))
    , start_(choiceButton(CorvelButtonVariant::primary, look.largeButtons, host))
    , notNow_(choiceButton(CorvelButtonVariant::secondary, look.largeButtons, host))
    , more_(new CorvelSymbolButton(QStringLiteral("ellipsis.circle"), look.moreSymbolSize, look.moreFrame,
                                   CorvelTheme::Role::textMuted, host))
    , menu_(new QMenu(host))
    , disableApp_(menu_->addAction(QString())) {
    more_->setFocusPolicy(Qt::StrongFocus);
    connect(start_, &QAbstractButton::clicked, this, &MeetingPromptContent::startRequested);
    connect(notNow_, &QAbstractButton::clicked, this, &MeetingPromptContent::notNowRequested);
    // Opens the menu with its top-left corner at the button's bottom-left, in global coordinates;
    // popup() returns at once instead of waiting for a choice.
    connect(more_, &QAbstractButton::clicked, this,
            [this] { menu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
    connect(disableApp_, &QAction::triggered, this, &MeetingPromptContent::disableAppRequested);
    retranslate();
}

void MeetingPromptContent::setPrompt(const std::optional<MeetingDetectionPrompt>& prompt) {
    // Stored before retranslate runs, since the subtitle and the menu item are worded from it.
    prompt_ = prompt;
    if (prompt) {
        icon_->setApp(prompt->app);
    }
    retranslate();
}

void MeetingPromptContent::retranslate() {
    const auto localized = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };
    title_->setText(localized("meeting_detection_prompt_title"));
    start_->setText(localized("meeting_detection_prompt_start"));
    notNow_->setText(localized("meeting_detection_prompt_not_now"));
    const QString more = localized("meeting_detection_prompt_more");
    more_->setToolTip(more);
    // The button is built from a symbol alone, so screen readers get the tooltip's words as its
    // name.
    more_->setAccessibleName(more);
    const QString name = prompt_ ? prompt_->app.displayName : QString();
    subtitle_->setText(prompt_ ? prompt_->subtitle(defaults_) : QString());
    // Without a prompt the name is empty, but the item's text is still set.
    disableApp_->setText(text::fillPlaceholders(localized("meeting_detection_prompt_disable_app"), {name}));
    start_->updateGeometry();
    notNow_->updateGeometry();
}

} // namespace corvel
