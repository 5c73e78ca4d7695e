#include "ui/design/TransientNoticeBanner.h"

#include "platform/DesktopReduceMotion.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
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
    // Its lines start at the top, beside the symbol, whatever height a host gives the box.
    , message_(corvelLabel(message, CorvelTextRole::footnote, this,
                           {.wrap = true,
                            .horizontal = QSizePolicy::Expanding,
                            .vertical = QSizePolicy::Minimum,
                            .alignment = Qt::AlignLeft | Qt::AlignTop,
                            .color = Role::textMuted})) {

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

QSize TransientNoticeBanner::sizeHint() const {
    QSize hint = CorvelBannerFrame::sizeHint();
    // Hosts that size by hints alone (the home page's column) would give the box the height of its
    // text wrapped at the width QLabel guesses, a line or two more than it needs. Once laid out, the
    // box asks for the height its text takes at the width it was given.
    if (isVisible() && width() > 0) {
        hint.setHeight(heightForWidth(width()));
    }
    return hint;
}

void TransientNoticeBanner::resizeEvent(QResizeEvent* event) {
    CorvelBannerFrame::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry();
    }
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
