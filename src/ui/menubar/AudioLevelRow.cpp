/*
 * Lays out a tag, a level meter and an optional pill button in one row and feeds them on two
 * paths: setContent() for texts, colours and the pill's action, setLevel() for the meter alone.
 * The pill is created once and then shown or hidden as the content asks.
 */
#include "ui/menubar/AudioLevelRow.h"

#include "ui/design/CorvelTypography.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/menubar/LevelMeterBar.h"
#include "ui/menubar/MicrophoneMutePill.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

AudioLevelRow::AudioLevelRow(QWidget* parent)
    : QWidget(parent)
    , tag_(new QLabel(this))
    , meter_(new LevelMeterBar(this))
    , pill_(new MicrophoneMutePill(this)) {
    tag_->setTextFormat(Qt::PlainText);
    QFont tagFont = CorvelTypography::monospaced(11);
    tag_->setFont(tagFont);
    tag_->setFixedWidth(kTagWidth);
    tag_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The meter carries the row's name; the tag would only repeat it.
    tag_->setAccessibleName(QString());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    row->addWidget(tag_);
    row->addWidget(meter_, 1, Qt::AlignVCenter);
    row->addWidget(pill_, 0, Qt::AlignVCenter);
    pill_->hide();
    // Connected once: the lambda reads action_ at the time of the click, so setContent() can
    // replace the action without reconnecting.
    connect(pill_, &QAbstractButton::clicked, this, [this] {
        if (action_) {
            action_();
        }
    });
}

MicrophoneMutePill* AudioLevelRow::pill() const {
    // isHidden() tells the pill's own state, so a pill that belongs to the row is returned even
    // while the window around it is not on screen.
    return pill_->isHidden() ? nullptr : pill_;
}

// `content.level` is not read here; the level has to come through setLevel().
void AudioLevelRow::setContent(const Content& content) {
    tag_->setText(content.label);
    ThemeColorBinding::bind(tag_, {{QPalette::WindowText, content.muted ? Role::error : Role::textMuted}});
    meter_->setAccessibleName(content.accessibilityLabel.value_or(content.label));
    action_ = content.trailingButtonAction;
    const bool hasPill =
        content.trailingButtonTitle.has_value() && static_cast<bool>(content.trailingButtonAction);
    if (hasPill) {
        if (pill_->text() != *content.trailingButtonTitle) {
            pill_->setText(*content.trailingButtonTitle);
            pill_->updateGeometry();
        }
        pill_->setAccessibleName(
            content.trailingButtonAccessibilityLabel.value_or(*content.trailingButtonTitle));
        pill_->setMutedLook(content.muted);
    }
    pill_->setVisible(hasPill);
}

void AudioLevelRow::setLevel(float level, const QString& spokenValue) {
    // The text goes first because the meter's setLevel() announces the change to assistive
    // technology, which may then read the text.
    meter_->setValueText(spokenValue);
    meter_->setLevel(level);
}

} // namespace corvel
