#include "ui/design/TransientNoticeBanner.h"

#include "platform/DesktopReduceMotion.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

TransientNoticeBanner::TransientNoticeBanner(const QString& message, const DesktopReduceMotion& motion,
                                             QWidget* parent)
    : CorvelBannerFrame(Role::muted, Role::border, parent)
    , motion_(motion)
    , icon_(new CorvelSymbolView(QStringLiteral("info.circle"), 11, Role::textMuted, this))
    , message_(new QLabel(message, this)) {
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(textRoleFont(CorvelTextRole::footnote));
    message_->setWordWrap(true);
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    ThemeColorBinding::bind(message_, {{QPalette::WindowText, Role::textMuted}});

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    // The symbol sits on the first line of the message.
    auto* iconBox = new QVBoxLayout;
    iconBox->setContentsMargins(0, (message_->fontMetrics().height() - icon_->height()) / 2, 0, 0);
    iconBox->addWidget(icon_);
    row->addLayout(iconBox);
    row->setAlignment(iconBox, Qt::AlignTop);
    row->addWidget(message_, 1);

    // Read as the message alone.
    CorvelAccessibility::makeSingleElement(this, QAccessible::StaticText);
    setAccessibleName(message);
}

bool TransientNoticeBanner::movesInTransitions() const {
    return !motion_.reduceMotion();
}

QAbstractAnimation* TransientNoticeBanner::insertion(int durationMs) {
    return CorvelBannerFrame::insertion(movesInTransitions(), durationMs);
}

QAbstractAnimation* TransientNoticeBanner::removal(int durationMs) {
    return CorvelBannerFrame::removal(movesInTransitions(), durationMs);
}

} // namespace corvel
