/*
 * Stacks a running bar, one banner and, when built with extras, a recovery block and a cancel
 * link. apply() sets visibility and texts from the state it is given and remembers none of it, so
 * a caller passes a complete state each time. Whether the area as a whole shows is left to its
 * owner.
 */
#include "ui/onboarding/AuthFormStatusArea.h"

#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelLinkButton.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/shared/AuthBanner.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr int kBusyIndicatorWidth = 96;
constexpr int kBusyIndicatorHeight = 4;

} // namespace

AuthFormStatusArea::AuthFormStatusArea(bool withExtras, QWidget* parent)
    : QWidget(parent)
    , busy_(new QProgressBar(this))
    , banner_(new AuthBanner(QString(), AuthBanner::Tone::info, this)) {
    auto* const layout = new QVBoxLayout(this); // owned by this area
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Indeterminate: a small running bar, as no step count is known.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(kBusyIndicatorWidth, kBusyIndicatorHeight);
    busy_->setObjectName(QStringLiteral("authBusyIndicator"));
    layout->addWidget(busy_, 0, Qt::AlignHCenter);
    layout->addWidget(banner_);
    // Without extras these four pointers keep their null defaults. They are made together, so the
    // test of recovery_ in apply() stands for all of them.
    if (withExtras) {
        // The button and its explanation share a container, so apply() shows or hides both with
        // one call.
        recovery_ = new QWidget(this);                           // owned by this area
        auto* const recoveryLayout = new QVBoxLayout(recovery_); // owned by the block
        recoveryLayout->setContentsMargins(0, 0, 0, 0);
        recoveryLayout->setSpacing(8);
        recoveryButton_ = new CorvelPillButton(QString(), CorvelPillButton::Variant::secondary,
                                               recovery_); // owned by the block
        recoveryButton_->setObjectName(QStringLiteral("authUseNewDeviceButton"));
        recoveryDetail_ = corvelLabel(QString(), CorvelTextRole::footnote, recovery_,
                                      {.wrap = true, .alignment = Qt::AlignHCenter | Qt::AlignVCenter});
        recoveryLayout->addWidget(recoveryButton_);
        recoveryLayout->addWidget(recoveryDetail_);
        layout->addWidget(recovery_);
        cancel_ = new CorvelLinkButton(QString(), this); // owned by this area
        cancel_->setObjectName(QStringLiteral("authCancelProviderSignIn"));
        cancel_->setFont(textRoleFont(CorvelTextRole::meta));
        layout->addWidget(cancel_, 0, Qt::AlignHCenter);
        // Signal to signal: the area does not act on a press itself, and its owner decides what
        // follows.
        connect(recoveryButton_, &QAbstractButton::clicked, this, &AuthFormStatusArea::useNewDeviceRequested);
        connect(cancel_, &QAbstractButton::clicked, this, &AuthFormStatusArea::cancelRequested);
    }
}

void AuthFormStatusArea::apply(const State& state, const Texts& texts) {
    busy_->setVisible(state.message == AuthFormMessage::busy);
    // busy and none have no banner, so the bar and the banner do not show together.
    const bool hasBanner = state.message == AuthFormMessage::warning ||
                           state.message == AuthFormMessage::error || state.message == AuthFormMessage::info;
    banner_->setVisible(hasBanner);
    // A hidden banner keeps its former text and tone, and both are set anew before it matters
    // again.
    if (hasBanner) {
        banner_->setText(state.messageText);
        banner_->setTone(state.message == AuthFormMessage::warning ? AuthBanner::Tone::warning
                         : state.message == AuthFormMessage::error ? AuthBanner::Tone::error
                                                                   : AuthBanner::Tone::info);
    }
    if (recovery_ != nullptr) {
        // The texts below are set even while the block is hidden, so it is in the current language
        // when it appears.
        recovery_->setVisible(state.showsRecovery);
        recoveryButton_->setText(texts.useNewDevice);
        recoveryButton_->setAccessibleName(texts.useNewDevice);
        recoveryButton_->setEnabled(state.recoveryEnabled);
        recoveryDetail_->setText(texts.useNewDeviceDetail);
        cancel_->setVisible(state.showsCancel);
        cancel_->setText(texts.cancel);
        cancel_->setAccessibleName(texts.cancel);
    }
}

} // namespace corvel
