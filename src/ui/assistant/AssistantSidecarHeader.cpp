/*
 * Builds a one-row header and keeps its live caption, warning and texts in step with what the
 * owner reports. The constructor makes the widgets once; after that, setState decides which of
 * them show, and retranslate refills the texts when the app language changes. Both paths meet in
 * showHelp, which turns the stored help key into words, so a change of language can renew the tool
 * tip without a new state. The UserDefaults object is held by reference and must outlive the
 * header.
 */
#include "ui/assistant/AssistantSidecarHeader.h"

#include "foundation/LocalizationSupport.h"
#include "ui/assistant/AssistantToneLabel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvel {

AssistantSidecarHeader::AssistantSidecarHeader(std::function<void()> onCollapse, const UserDefaults& defaults,
                                               QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults) {
    setObjectName(QStringLiteral("AssistantSidecarHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 9, 16, 10);
    row->setSpacing(10);
    auto* mark = new CorvelProductIcon(CorvelProductIconName::nuvra, 15, CorvelTheme::Role::accent, this);
    mark->setFixedSize(24, 24);
    row->addWidget(mark);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textRoleFont(CorvelTextRole::heading));
    row->addWidget(title_);
    row->addStretch(1);
    // Without a callback close_ stays null, so code that touches the button has to check it first.
    if (onCollapse) {
        close_ = new CorvelSymbolButton(QStringLiteral("chevron.right"), 11, 24, CorvelTheme::Role::textMuted,
                                        this);
        close_->setObjectName(QStringLiteral("AssistantSidecarCloseButton"));
        close_->setFocusPolicy(Qt::StrongFocus);
        connect(close_, &QAbstractButton::clicked, this,
                [onCollapse = std::move(onCollapse)] { onCollapse(); });
        row->addWidget(close_);
    }
    live_ = new AssistantToneLabel(QString(), CorvelTheme::Role::textMuted,
                                   textRoleFont(CorvelTextRole::fineLabel), this);
    live_->setObjectName(QStringLiteral("AssistantLiveCaption"));
    live_->hide();
    row->addWidget(live_);
    warning_ =
        new CorvelSymbolView(QStringLiteral("exclamationmark.circle"), 13, CorvelTheme::Role::warning, this);
    warning_->setObjectName(QStringLiteral("AssistantUnavailableWarning"));
    warning_->hide();
    row->addWidget(warning_);
    // Starts as usable and not live, so neither caption nor warning shows before the owner's first
    // report. The help key is still none here and showHelp is not reached; the retranslate call
    // that follows fills in the texts.
    setState(true, true, false);
    retranslate();
    followAppLanguage(defaults_, this, [this] { retranslate(); });
}

std::optional<const char*> AssistantSidecarHeader::unavailableHelpKey(bool isEnabled,
                                                                      bool isTranscriptReady) {
    // Tested first so that it wins when both conditions fail: (false, false) gives the account
    // message, not the transcript one.
    if (!isEnabled) {
        return "meeting_notes_ai_unavailable_message";
    }
    if (!isTranscriptReady) {
        return "reusable_prompt_transcript_not_ready";
    }
    return std::nullopt;
}

// Defined here because turning the pointer into a QAbstractButton needs the complete button type,
// which the header only forward declares. Null when there is no close button.
QAbstractButton* AssistantSidecarHeader::closeButton() const {
    return close_;
}

void AssistantSidecarHeader::setState(bool isEnabled, bool isTranscriptReady, bool isLive) {
    // The caption and the warning are decided separately: (false, true, true) shows both, while
    // (true, false, true) hides the caption and shows the transcript warning.
    live_->setVisible(isLive && isTranscriptReady);
    const std::optional<const char*> help = unavailableHelpKey(isEnabled, isTranscriptReady);
    warning_->setVisible(help.has_value());
    // Every streamed delta passes through here: the tool tip is looked up only when it changes.
    if (help != helpKey_) {
        helpKey_ = help;
        showHelp();
    }
}

void AssistantSidecarHeader::showHelp() {
    // A hidden warning keeps no reason that no longer holds.
    const QString help = helpKey_
                             ? LocalizationSupport::localizedString(QString::fromLatin1(*helpKey_), defaults_)
                             : QString();
    warning_->setToolTip(help);
    warning_->setAccessibleName(help);
}

void AssistantSidecarHeader::retranslate() {
    const auto text = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };
    title_->setText(text("assistant_sidecar_title"));
    if (close_ != nullptr) {
        close_->setToolTip(text("nuvra_close_panel"));
        close_->setAccessibleName(text("nuvra_close_panel"));
    }
    live_->setText(text("nuvra_live"));
    // The key has not changed, only its wording, so setState would not refresh the tool tip.
    showHelp();
}

} // namespace corvel
