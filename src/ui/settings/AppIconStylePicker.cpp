/*
 * Draws a row of tiles, one per icon style, and reports a choice without settling it. A click
 * leaves the check marks alone and emits chosen; the mark moves when the owner answers with
 * setSelection(). A tile checked by other means is reported the same way and then set back to
 * whatever selection the owner left in place. Names are filled in by retranslate(), which the
 * owner calls again after a language change.
 */
#include "ui/settings/AppIconStylePicker.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/SymbolImage.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include <optional>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

constexpr qreal kTileRadius = 9;
constexpr qreal kBadge = 16;
constexpr int kNameSpacing = 5;

// One style: the tile with its preview and, when chosen, the check badge, over the style's name.
class AppIconStyleTile : public QAbstractButton {
public:
    AppIconStyleTile(AppIconStyle style, QWidget* parent)
        : QAbstractButton(parent)
        , style_(style)
        , preview_(previewImage(style)) {
        // The tiles are one choice: radio buttons to assistive technologies, one Tab stop, the arrows
        // moving between them.
        setCheckable(true);
        setAutoExclusive(true);
        setFocusPolicy(Qt::StrongFocus);
        setFont(textRoleFont(CorvelTextRole::footnote));
        corvelClickableCursor(this);
        // A ring over the preview would be lost in its colours: it goes around the tile and its name.
        KeyboardFocusRing::attach(this, kTileRadius, KeyboardFocusRing::Placement::outside);
    }

    AppIconStyle style() const { return style_; }

    // The width is the larger of the tile side and the name's width rounded up plus 4: a name of
    // 37.2 gives 42, so 44 stands, while 50.3 gives 55. A text height of 13.6 gives a total height
    // of 44 + 5 + 14 = 63.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        const int width = std::max(AppIconStylePicker::kTileSide,
                                   static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 4);
        return {width,
                AppIconStylePicker::kTileSide + kNameSpacing + static_cast<int>(std::ceil(metrics.height()))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // QAbstractButton calls this on a click to flip the check. Doing nothing leaves the state to
    // setSelection(), while clicked is still emitted.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal side = AppIconStylePicker::kTileSide;
        // A long name makes the widget wider than the tile, which is then centred: at a width of
        // 64 it starts at (64 - 44) / 2 = 10.
        const QRectF tile((width() - side) / 2, 0, side, side);
        QPainterPath clip;
        clip.addRoundedRect(tile, kTileRadius, kTileRadius);
        if (preview_) {
            // Saving and restoring confines the clip to the preview; otherwise the name, drawn
            // below the tile, would be clipped away.
            painter.save();
            painter.setClipPath(clip);
            painter.drawImage(tile, *preview_);
            painter.restore();
        } else {
            painter.fillPath(clip, CorvelTheme::color(Role::muted, palette()));
        }
        if (isChecked()) {
            // One pixel inside the top right corner: for a tile from 0 to 44 the badge starts at
            // 44 - 16 - 1 = 27.
            const QRectF badge(tile.right() - kBadge - 1, tile.top() + 1, kBadge, kBadge);
            painter.setPen(Qt::NoPen);
            painter.setBrush(CorvelTheme::color(Role::accent, palette()));
            painter.drawEllipse(badge);
            SymbolImage::paint(painter, QRectF(badge.center() - QPointF(4, 4), QSizeF(8, 8)),
                               QStringLiteral("checkmark"),
                               CorvelTheme::color(Role::accentForeground, palette()));
        }
        painter.setPen(CorvelTheme::color(isChecked() ? Role::text : Role::textMuted, palette()));
        painter.setFont(font());
        painter.drawText(
            QRectF(0, tile.bottom() + kNameSpacing, width(), height() - tile.bottom() - kNameSpacing),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
    }

private:
    AppIconStyle style_;
    std::optional<QImage> preview_;
};

} // namespace

AppIconStylePicker::AppIconStylePicker(AppIconStyle selection, const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , selection_(selection) {
    setObjectName(QStringLiteral("AppIconStylePicker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const AppIconStyle style : allAppIconStyles()) {
        auto* tile = new AppIconStyleTile(style, this);
        tile->setObjectName(QStringLiteral("AppIconStyleTile-") + rawValue(style));
        connect(tile, &QAbstractButton::clicked, this, [this, style] { Q_EMIT chosen(style); });
        // A screen reader's toggle action checks a tile itself: that chooses the style as a click does,
        // and the tiles then show the caller's selection again, whether it took the choice or not.
        connect(tile, &QAbstractButton::toggled, this, [this, style](bool checked) {
            // Lets only a new choice through. A tile losing its check stops at the first test, and
            // the tile that setSelection() is checking stops at the second.
            if (!checked || style == selection_) {
                return;
            }
            // A slot connected to chosen may destroy the picker, so the guard is tested before any
            // member is touched again.
            const QPointer<AppIconStylePicker> guard(this);
            Q_EMIT chosen(style);
            if (guard != nullptr) {
                // Read after the signal: if the owner took the choice, selection_ is already the
                // new style; if not, it is the old one and the check goes back there.
                setSelection(selection_);
            }
        });
        tiles_.append(tile);
        row->addWidget(tile);
    }
    setSelection(selection);
    retranslate();
}

void AppIconStylePicker::setSelection(AppIconStyle style) {
    // Has to come before the loop. The toggled slots run inside setChecked() and compare against
    // selection_; with the old value they would report this call as a user's choice.
    selection_ = style;
    for (QAbstractButton* tile : std::as_const(tiles_)) {
        // The cast holds because the constructor puts nothing but AppIconStyleTile objects into
        // tiles_.
        tile->setChecked(static_cast<AppIconStyleTile*>(tile)->style() == style);
        tile->update();
    }
}

// Gives null when no tile carries the style.
QAbstractButton* AppIconStylePicker::tile(AppIconStyle style) const {
    for (QAbstractButton* candidate : tiles_) {
        if (static_cast<AppIconStyleTile*>(candidate)->style() == style) {
            return candidate;
        }
    }
    return nullptr;
}

void AppIconStylePicker::retranslate() {
    for (QAbstractButton* tile : std::as_const(tiles_)) {
        const QString name = displayName(static_cast<AppIconStyleTile*>(tile)->style(), defaults_);
        tile->setText(name);
        tile->setAccessibleName(name);
        // The size hint depends on the name, so the layout has to ask for it again.
        tile->updateGeometry();
    }
}

} // namespace corvel
