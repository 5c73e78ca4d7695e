/*
 * Wraps a line edit in a painted frame: paintEvent() draws the surface and border, and the child
 * edit draws its text on top. The size chosen at construction decides the font, padding, radius
 * and minimum height.
 */
#include "ui/design/CorvelTextField.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace corvel {

CorvelTextField::CorvelTextField(Size size, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , edit_(new QLineEdit(this)) {
    edit_->setFrame(false);
    // Without this, macOS could draw its native focus rectangle around the inner edit as well as
    // the ring around the frame.
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->setFont(textRoleFont(size_ == Size::large ? CorvelTextRole::lead : CorvelTextRole::title));
    // The frame paints the field; the line edit only its text.
    ThemeColorBinding::bind(edit_, {{QPalette::Base, QColor(Qt::transparent)},
                                    {QPalette::Text, CorvelTheme::Role::text},
                                    {QPalette::PlaceholderText, CorvelTheme::Role::textMuted}});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding(), 0, padding(), 0);
    layout->addWidget(edit_);
    // Focus given to the field lands in the edit, so callers can call setFocus() on either.
    setFocusProxy(edit_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(minimumHeight());
    // The caret alone is too thin to find: the frame is ringed while the field holds the focus.
    KeyboardFocusRing::attach(this, radius(), KeyboardFocusRing::Placement::inside,
                              KeyboardFocusRing::Showing::always);
}

QSize CorvelTextField::sizeHint() const {
    // The height exceeds the minimum only when the edit's font needs more room.
    return {edit_->sizeHint().width() + 2 * padding(), qMax(minimumHeight(), edit_->sizeHint().height())};
}

QSize CorvelTextField::minimumSizeHint() const {
    // Leaves 16 for the edit itself: 36 wide when regular, 48 when large.
    return {2 * padding() + 16, minimumHeight()};
}

void CorvelTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    RoundedBox{rect(), radius(), CorvelTheme::color(CorvelTheme::Role::surface, palette()),
               CorvelTheme::color(CorvelTheme::Role::inputBorder, palette()), 1}
        .paint(painter);
}

} // namespace corvel
