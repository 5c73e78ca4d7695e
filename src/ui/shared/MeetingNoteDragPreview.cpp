/*
 * Draws a small rounded card with a document icon and a one-line title, and can turn it into a
 * pixmap without showing a window. The whole title is kept apart from the label's text: sizeHint()
 * measures the whole one, while elide() writes a cut copy into the label for the current width.
 * pixmap() builds a temporary widget, sizes it, lays it out, cuts the title and only then renders.
 */
#include "ui/shared/MeetingNoteDragPreview.h"

#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/ThemeColorBinding.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

// The layout, sizeHint() and elide() all count with these values, so the three have to change
// together.
constexpr int kHorizontalPadding = 10;
constexpr int kVerticalPadding = 7;
constexpr int kSpacing = 7;
constexpr qreal kIconSize = 13;
constexpr qreal kCornerRadius = 8;

} // namespace

MeetingNoteDragPreview::MeetingNoteDragPreview(const QString& title, QWidget* parent)
    : QWidget(parent)
    , fullTitle_(title)
    , title_(new QLabel(this)) {
    // A title holding something like "<b>" shows as typed; by default a QLabel would detect it as
    // rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textRoleFont(CorvelTextRole::compactControl));
    title_->setWordWrap(false);
    ThemeColorBinding::bind(title_, {{QPalette::WindowText, Role::text}});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    row->setSpacing(kSpacing);
    row->addWidget(new CorvelProductIcon(CorvelProductIconName::document, kIconSize, Role::textMuted), 0,
                   Qt::AlignVCenter);
    row->addWidget(title_, 1, Qt::AlignVCenter);
    setMaximumWidth(kMaximumWidth);
    setAccessibleName(title);
    elide();
}

QSize MeetingNoteDragPreview::sizeHint() const {
    // The fixed parts add up to 20 + 13 + 7 + 1 = 41, so a title 100 wide asks for 141 and one 300
    // wide is held at 240.
    const int natural = kHorizontalPadding * 2 + static_cast<int>(kIconSize) + kSpacing +
                        QFontMetrics(title_->font()).horizontalAdvance(fullTitle_) + 1;
    const int height = kVerticalPadding * 2 + std::max(QFontMetrics(title_->font()).height(), 13);
    return {std::min(natural, kMaximumWidth), height};
}

void MeetingNoteDragPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elide();
}

void MeetingNoteDragPreview::elide() {
    // At 141 wide the room is 101, so a title of 100 stays whole; at 240 it is 200. Below 40 it
    // would be negative, hence the clamp.
    const int room = width() - kHorizontalPadding * 2 - static_cast<int>(kIconSize) - kSpacing;
    title_->setText(QFontMetrics(title_->font()).elidedText(fullTitle_, Qt::ElideRight, std::max(room, 0)));
}

void MeetingNoteDragPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    RoundedBox{QRectF(rect()), kCornerRadius, CorvelTheme::color(Role::surfaceOverlay, palette()),
               CorvelTheme::color(Role::border, palette()), 1}
        .paint(painter);
}

QPixmap MeetingNoteDragPreview::pixmap(const QString& title, const QPalette& palette,
                                       qreal devicePixelRatio) {
    MeetingNoteDragPreview preview(title);
    preview.setPalette(palette);
    preview.setAttribute(Qt::WA_DontShowOnScreen);
    preview.resize(preview.sizeHint());
    preview.ensurePolished();
    if (preview.layout() != nullptr) {
        preview.layout()->activate();
    }
    // A resize of a hidden widget delivers its resize event late, so the title is cut here by
    // hand.
    preview.elide();
    // Device pixels: a 141 by 30 preview at ratio 2 gives a 282 by 60 picture.
    QPixmap picture(preview.size() * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    // With DrawChildren alone the window background is left out, so the corners outside the
    // rounded box stay transparent.
    preview.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace corvel
