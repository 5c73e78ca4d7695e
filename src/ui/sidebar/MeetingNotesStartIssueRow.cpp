/*
 * Builds a warning line over a row of two buttons, then fills it for one issue at a time. The
 * constructor lays out and connects the widgets but leaves the label and both buttons without
 * text, so setIssue() must run before the row has anything to say. Each setIssue() call sets the
 * texts and both buttons' visibility afresh, so nothing carries over from the issue before. Clicks
 * leave through the grant callback or the desktop settings opener.
 */
#include "ui/sidebar/MeetingNotesStartIssueRow.h"

#include "foundation/LocalizationSupport.h"
#include "platform/DesktopSettingsOpener.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLinkButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

MeetingNotesStartIssueRow::MeetingNotesStartIssueRow(const UserDefaults& defaults,
                                                     std::function<void()> onGrantCapturePermission,
                                                     QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , message_(new QLabel(this))
    , grant_(new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this))
    , settings_(new CorvelLinkButton(QString(), this)) {
    auto* layout = new QVBoxLayout(this); // owned by this widget
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    // Plain text keeps characters such as < in an issue's message from being read as markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setFont(textRoleFont(CorvelTextRole::footnote));
    message_->setObjectName(QStringLiteral("startIssueMessage"));
    QPalette colors = message_->palette();
    colors.setColor(QPalette::WindowText, CorvelTheme::color(CorvelTheme::Role::sidebarText, palette()));
    message_->setPalette(colors);
    auto* line = new QHBoxLayout; // owned by the row's layout
    line->setSpacing(6);
    auto* warning = new CorvelSymbolView(QStringLiteral("exclamationmark.triangle.fill"), 10,
                                         CorvelTheme::Role::warning, this); // owned by this widget
    line->addWidget(warning, 0, Qt::AlignTop);
    line->addWidget(message_, 1);
    layout->addLayout(line);
    auto* buttons = new QHBoxLayout; // owned by the row's layout
    buttons->setSpacing(8);
    buttons->addWidget(grant_);
    buttons->addWidget(settings_);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The callback moves into the connection, which ends with the row; an empty function makes the
    // click do nothing.
    connect(grant_, &QAbstractButton::clicked, this, [grant = std::move(onGrantCapturePermission)] {
        if (grant) {
            grant();
        }
    });
    connect(settings_, &QAbstractButton::clicked, this, [] { DesktopSettingsOpener::openSoundSettings(); });
}

void MeetingNotesStartIssueRow::setIssue(const RecordingStartIssue& issue) {
    const auto text = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };
    // The permission text stands in only when the issue carries no message at all; a message that
    // is present but empty is shown as it is.
    message_->setText(issue.message.value_or(text("audio_capture_permission_required")));
    message_->setAccessibleName(message_->text());
    grant_->setText(text("grant_permission"));
    grant_->setAccessibleName(grant_->text());
    settings_->setText(text("open_system_settings"));
    settings_->setAccessibleName(settings_->text());
    // A missing capture permission can show both buttons, a refusal shows neither and leaves the
    // message alone, and any other kind can show only the settings button.
    grant_->setVisible(issue.kind == RecordingStartFailure::capturePermissionMissing);
    // Without a known settings tool the button would do nothing, so it is not offered.
    settings_->setVisible(issue.kind != RecordingStartFailure::refused &&
                          DesktopSettingsOpener::isAvailable());
}

} // namespace corvel
