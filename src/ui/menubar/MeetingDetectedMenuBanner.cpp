/*
 * Arranges the widgets of a MeetingPromptContent inside a tinted banner. The banner keeps no
 * prompt or text of its own: setPrompt(), retranslate() and the accessors go down to the content,
 * and the content's three requests come back up as the banner's signals. It does not act on a
 * request itself, so what follows a click is up to the host.
 */
#include "ui/menubar/MeetingDetectedMenuBanner.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/menubar/WrappingRowLayout.h"
#include "ui/shared/MeetingDetectionAppIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

MeetingDetectedMenuBanner::MeetingDetectedMenuBanner(const UserDefaults& defaults,
                                                     const MeetingDetectionApplicationResolver* resolver,
                                                     QWidget* parent)
    : CorvelBannerFrame(ThemeColor(Role::accent, 0.08), ThemeColor(Role::accent, 0.2), parent)
    , content_(new MeetingPromptContent(MeetingPromptContent::kMenuBanner, defaults, resolver, this)) {
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(content_->title());
    texts->addWidget(content_->subtitle());
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(9);
    // Aligned to the top, the icon stays beside the title when the subtitle wraps to more lines.
    header->addWidget(content_->appIcon(), 0, Qt::AlignTop);
    header->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto* choices = new WrappingRowLayout(8);
    choices->addWidget(content_->startButton());
    choices->addWidget(content_->notNowButton());
    buttons->addLayout(choices, 1);
    // The more button stands outside the stretching choices, which keeps it at the end of the row;
    // aligned to the top, it stays level with their upper edge if they grow taller.
    buttons->addWidget(content_->moreButton(), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(header);
    column->addLayout(buttons);

    // Signals are connected straight to signals, so no slot of the banner runs in between.
    connect(content_, &MeetingPromptContent::startRequested, this,
            &MeetingDetectedMenuBanner::startRequested);
    connect(content_, &MeetingPromptContent::notNowRequested, this,
            &MeetingDetectedMenuBanner::notNowRequested);
    connect(content_, &MeetingPromptContent::disableAppRequested, this,
            &MeetingDetectedMenuBanner::disableAppRequested);
}

void MeetingDetectedMenuBanner::setPrompt(const MeetingDetectionPrompt& prompt) {
    content_->setPrompt(prompt);
}

// Nothing in the banner listens for a language change, so the host has to call this.
void MeetingDetectedMenuBanner::retranslate() {
    content_->retranslate();
}

} // namespace corvel
