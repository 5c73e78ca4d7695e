/*
 * Paints a fixed-height button by hand: a rounded accent tint, a symbol and one or two lines of
 * text. setContent() stores what to show and whether the row can be pressed; sizeHint() and
 * paintEvent() then derive their text from that through title() and versionLine(). Pointer and
 * hide events go through setHovered() into one eased progress, which tintAlpha() turns into the
 * tint's strength at paint time. The side margins are written out in both sizeHint() and
 * paintEvent() and must change together.
 */
#include "ui/sidebar/MeetingNotesUpdateAvailableRow.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "platform/DesktopReduceMotion.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/EasedProgress.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>

namespace corvel {

namespace {

constexpr int kHoverMs = 120;
constexpr qreal kRestingTint = 0.1;
constexpr qreal kHoveredTint = 0.16;

} // namespace

MeetingNotesUpdateAvailableRow::MeetingNotesUpdateAvailableRow(const UserDefaults& defaults, QWidget* parent)
    : QAbstractButton(parent)
    , defaults_(defaults)
    , hover_(new EasedProgress(this, kHoverMs)) {
    hover_->animation()->setEasingCurve(QEasingCurve::InOutCubic);
    setObjectName(QStringLiteral("updateRow"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    corvelClickableCursor(this);
    // The 8 equals the corner radius paintEvent() gives the tint, so a new radius belongs in both
    // places.
    KeyboardFocusRing::attach(this, 8);
}

QString MeetingNotesUpdateAvailableRow::title() const {
    return LocalizationSupport::localizedString(content_.isRequired
                                                    ? QStringLiteral("sidebar_update_required")
                                                    : QStringLiteral("sidebar_update_available"),
                                                defaults_);
}

QString MeetingNotesUpdateAvailableRow::versionLine() const {
    // An empty result means no second line: sizeHint() measures it as zero and paintEvent() leaves
    // out its space.
    if (!content_.version) {
        return {};
    }
    return text::fillPlaceholders(
        LocalizationSupport::localizedString(QStringLiteral("sidebar_update_version"), defaults_),
        {*content_.version});
}

void MeetingNotesUpdateAvailableRow::setContent(const SidebarUpdateRowContent& content, bool isEnabled) {
    content_ = content;
    setEnabled(isEnabled);
    const QString hint =
        LocalizationSupport::localizedString(isEnabled ? QStringLiteral("sidebar_update_install_hint")
                                                       : QStringLiteral("update_wait_for_recording"),
                                             defaults_);
    // The title is painted and never given to setText(), so the accessible name has to be set
    // here. Name and hint keep the wording of this call, while the painted text is looked up again
    // at each paint.
    setAccessibleName(title());
    setAccessibleDescription(hint);
    setToolTip(hint.toHtmlEscaped());
    updateGeometry();
    update();
}

qreal MeetingNotesUpdateAvailableRow::tintAlpha() const {
    // Disabled outranks focus, and focus outranks the pointer. Halfway through an ease, 0.1 +
    // (0.16 - 0.1) * 0.5 gives 0.13; an enabled row with focus gives 0.16 whatever the hover
    // progress.
    const qreal amount = !isEnabled() ? 0.0 : hasFocus() ? 1.0 : hover_->value();
    return kRestingTint + (kHoveredTint - kRestingTint) * amount;
}

bool MeetingNotesUpdateAvailableRow::isEasing() const {
    return hover_->animation()->state() == QAbstractAnimation::Running;
}

void MeetingNotesUpdateAvailableRow::setHovered(bool hovered, bool eases) {
    // Set before setOn() so that the change uses this duration; zero makes an animation finish as
    // soon as it starts. Setting it on each call keeps one jump from leaving later changes without
    // easing.
    hover_->animation()->setDuration(eases ? kHoverMs : 0);
    hover_->setOn(hovered);
}

void MeetingNotesUpdateAvailableRow::enterEvent(QEnterEvent* event) {
    setHovered(true, (motion_ == nullptr || !motion_->reduceMotion()) && isVisible());
    QAbstractButton::enterEvent(event);
}

void MeetingNotesUpdateAvailableRow::leaveEvent(QEvent* event) {
    setHovered(false, (motion_ == nullptr || !motion_->reduceMotion()) && isVisible());
    QAbstractButton::leaveEvent(event);
}

void MeetingNotesUpdateAvailableRow::hideEvent(QHideEvent* event) {
    setHovered(false, false);
    QAbstractButton::hideEvent(event);
}

QSize MeetingNotesUpdateAvailableRow::sizeHint() const {
    // The wider line decides: a title 120 wide over a version 80 wide gives 38 + 120 + 9 = 167.
    const QFontMetrics metrics(textRoleFont(CorvelTextRole::compactControl));
    const QFontMetrics small(textRoleFont(CorvelTextRole::fine));
    return {9 + 20 + 9 +
                std::max(metrics.horizontalAdvance(title()), small.horizontalAdvance(versionLine())) + 9,
            kHeight};
}

void MeetingNotesUpdateAvailableRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.6);
    const QPalette& colors = palette();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, CorvelTheme::accent(tintAlpha(), colors));
    SymbolImage::paint(painter, QRectF(10, (height() - 16) / 2.0, 16, 16),
                       QStringLiteral("arrow.down.circle.fill"),
                       CorvelTheme::color(CorvelTheme::Role::accent, colors));
    const int left = 9 + 20 + 9;
    const QRect textRect(left, 0, width() - left - 9, height());
    const QString version = versionLine();
    QFont titleFont = textRoleFont(CorvelTextRole::compactControl);
    painter.setFont(titleFont);
    painter.setPen(CorvelTheme::color(CorvelTheme::Role::sidebarText, colors));
    const QFontMetrics metrics(titleFont);
    const QFont smallFont = textRoleFont(CorvelTextRole::fine);
    const int smallHeight = QFontMetrics(smallFont).height();
    // One or two lines are centred as a block. With line heights of 16 and 13 the block is 30, so
    // in the 40 high row the title starts at 5 and the version at 22; without a version the title
    // starts at 12.
    const int block = metrics.height() + (version.isEmpty() ? 0 : 1 + smallHeight);
    const int top = (height() - block) / 2;
    painter.drawText(QRect(textRect.left(), top, textRect.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title(), Qt::ElideRight, textRect.width()));
    if (!version.isEmpty()) {
        painter.setFont(smallFont);
        painter.setPen(CorvelTheme::color(CorvelTheme::Role::sidebarMuted, colors));
        painter.drawText(QRect(textRect.left(), top + metrics.height() + 1, textRect.width(), smallHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(smallFont).elidedText(version, Qt::ElideRight, textRect.width()));
    }
}

} // namespace corvel
