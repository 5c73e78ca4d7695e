/*
 * Builds a row of labels and optional buttons once, then rewrites its wording, colour and button
 * visibility on each update. The constructor decides from the two callbacks which buttons exist at
 * all, and update decides which of those show. The labels and buttons start with empty text, so
 * the row says nothing until the first update.
 */
#include "ui/settings/PermissionSettingsRow.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/settings/SettingsText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

PermissionSettingsRow::PermissionSettingsRow(std::function<void()> request,
                                             std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(1);
    title_ = corvelLabel(QString(), CorvelTextRole::title, this, {.wrap = true, .inheritColor = true});
    description_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true});
    labels->addWidget(title_);
    labels->addWidget(description_);
    row->addLayout(labels, 1);
    status_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.color = CorvelTheme::Role::error});
    row->addWidget(status_);
    // An empty callback leaves the pointer null for the life of the row, which is why update tests
    // both buttons before touching them.
    if (request) {
        request_ = new CorvelButton(QString(), CorvelButtonVariant::primary, true, this);
        // The connection owns the callback from here on, so it lasts as long as the button and the
        // row do.
        connect(request_, &QAbstractButton::clicked, this, [request = std::move(request)] { request(); });
        row->addWidget(request_);
    }
    if (openSettings) {
        openSettings_ = new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this);
        connect(openSettings_, &QAbstractButton::clicked, this,
                [openSettings = std::move(openSettings)] { openSettings(); });
        row->addWidget(openSettings_);
    }
}

void PermissionSettingsRow::update(const Texts& texts, bool granted, bool canOpenSettings) {
    granted_ = granted;
    title_->setText(texts.title);
    description_->setText(texts.description);
    status_->setText(granted ? texts.granted : texts.notGranted);
    // The colour role depends on the state, so it is bound again at each update; the error role
    // given at construction only holds until then.
    ThemeColorBinding::bind(
        status_, {{QPalette::WindowText, granted ? CorvelTheme::Role::success : CorvelTheme::Role::error}});
    if (request_ != nullptr) {
        request_->setText(texts.request);
        request_->setAccessibleName(texts.request);
        request_->setAccessibleDescription(texts.requestHint);
        request_->setVisible(!granted);
        request_->updateGeometry();
    }
    if (openSettings_ != nullptr) {
        openSettings_->setText(texts.openSettings);
        openSettings_->setAccessibleName(texts.openSettings);
        openSettings_->setAccessibleDescription(texts.openSettingsHint);
        openSettings_->setVisible(canOpenSettings);
        openSettings_->updateGeometry();
    }
    // Title "A", description "B" and spoken state "C" give "A: B. C"; the spoken wording is
    // separate from the visible status text.
    setAccessibleName(texts.title + QStringLiteral(": ") + texts.description + QStringLiteral(". ") +
                      (granted ? texts.grantedSpoken : texts.notGrantedSpoken));
}

} // namespace corvel
