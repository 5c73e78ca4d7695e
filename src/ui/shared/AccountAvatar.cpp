/*
 * Paints a rounded tile with the upper-cased first character of an address. The constructor fixes
 * the size and the font derived from it, while the letter is worked out from email_ at each paint,
 * so setEmail needs a repaint but no new layout.
 */
#include "ui/shared/AccountAvatar.h"

#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/RoundedBox.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace corvel {

AccountAvatar::AccountAvatar(const QString& email, qreal size, QWidget* parent)
    : QWidget(parent)
    , email_(email)
    , size_(size) {
    setFont(CorvelTypography::text(letterSize(size), QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    CorvelAccessibility::hide(this);
}

QString AccountAvatar::initial(const QString& email) {
    if (email.isEmpty()) {
        return {};
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, email);
    const qsizetype end = graphemes.toNextBoundary();
    // Positions count UTF-16 units: an emoji stored as a surrogate pair gives 2, where a fixed 1
    // would split it. The fallback to 1 covers a finder that reports no boundary.
    return email.left(end > 0 ? end : 1).toUpper();
}

void AccountAvatar::setEmail(const QString& email) {
    email_ = email;
    update();
}

QSize AccountAvatar::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void AccountAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // sizeHint rounds up, so a size of 28.5 gives a 29 px widget with the tile 0.25 px in from
    // each edge.
    const QRectF tile((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    RoundedBox{tile, cornerRadius(size_), CorvelTheme::color(CorvelTheme::Role::accent, palette(), 0.16),
               Qt::transparent, 0}
        .paint(painter);
    painter.setPen(CorvelTheme::color(CorvelTheme::Role::accent, palette()));
    painter.setFont(font());
    painter.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, initial(email_));
}

} // namespace corvel
