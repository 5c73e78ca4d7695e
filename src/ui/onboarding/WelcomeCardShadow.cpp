/*
 * Draws a blurred shadow under another widget without blurring again at each resize. The costly
 * blur runs in render; tile uses it for a small card, and image stretches the tile's middle line
 * and column to the size asked for. paintEvent keeps both results, replacing the tile when the
 * pixel ratio changes and the image when the ratio or the card's size changes. An event filter on
 * the card calls follow, which keeps the shadow's parent, geometry, visibility and stacking in
 * step with it.
 */
#include "ui/onboarding/WelcomeCardShadow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvel {

namespace {

struct ShadowLayer {
    qreal blur;
    qreal offset;
    qreal opacity;
};

// The first layer reaches further: its box radius is 12 and three passes spread it 36, which with
// the drop of 12 makes 48 below the card, exactly kMargin. A larger blur or drop needs a larger
// margin, or the shadow is cut off.
constexpr ShadowLayer kLayers[] = {{24, 12, 0.08}, {2, 1, 0.04}};
constexpr int kBoxPasses = 3;

// One pass of a box blur of half-width `radius` over `count` values `stride` apart.
void boxBlurLine(uchar* values, int count, int stride, int radius, std::vector<int>& scratch) {
    scratch.assign(static_cast<size_t>(count), 0);
    const int width = 2 * radius + 1;
    // A running sum makes the cost per value independent of the radius. Positions past either end
    // repeat the end value, so with radius 1 the values 0, 0, 9, 9 give the sums 0, 9, 18, 27 and
    // the results 0, 3, 6, 9. The clamps need a count of at least 1.
    int sum = 0;
    for (int index = -radius; index <= radius; ++index) {
        sum += values[static_cast<ptrdiff_t>(std::clamp(index, 0, count - 1)) * stride];
    }
    for (int index = 0; index < count; ++index) {
        scratch[static_cast<size_t>(index)] = sum / width;
        const int leaving = std::clamp(index - radius, 0, count - 1);
        const int entering = std::clamp(index + radius + 1, 0, count - 1);
        sum += values[static_cast<ptrdiff_t>(entering) * stride] -
               values[static_cast<ptrdiff_t>(leaving) * stride];
    }
    // Copied back only now, because later windows still had to read the unblurred values.
    for (int index = 0; index < count; ++index) {
        values[static_cast<ptrdiff_t>(index) * stride] =
            static_cast<uchar>(scratch[static_cast<size_t>(index)]);
    }
}

// Three box passes each way come close to a Gaussian blur of the alpha.
void blurAlpha(QImage& alpha, qreal blur) {
    const int radius = std::max(1, static_cast<int>(std::lround(blur / 2)));
    std::vector<int> scratch;
    uchar* const bits = alpha.bits();
    // Scan lines are padded to a multiple of four bytes, so stepping down a column uses
    // bytesPerLine and not the width.
    const int line = static_cast<int>(alpha.bytesPerLine());
    for (int pass = 0; pass < kBoxPasses; ++pass) {
        for (int y = 0; y < alpha.height(); ++y) {
            boxBlurLine(bits + static_cast<ptrdiff_t>(y) * line, alpha.width(), 1, radius, scratch);
        }
        for (int x = 0; x < alpha.width(); ++x) {
            boxBlurLine(bits + x, alpha.height(), line, radius, scratch);
        }
    }
}

} // namespace

WelcomeCardShadow::WelcomeCardShadow(QWidget& card, qreal cornerRadius)
    : QWidget(card.parentWidget())
    , card_(&card)
    , cornerRadius_(cornerRadius) {
    setObjectName(QStringLiteral("WelcomeCardShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    card.installEventFilter(this);
    follow();
}

QImage WelcomeCardShadow::image(QSize size, const QImage& source, qreal cornerRadius, qreal ratio) {
    const QSize points = size + QSize(2 * kMargin, 2 * kMargin);
    const QSize pixels = (QSizeF(points) * ratio).toSize();
    if (pixels.width() < source.width() || pixels.height() < source.height()) {
        // Smaller than the tile's card: no edge to stretch, made as it is.
        QImage small = render(QSizeF(size), cornerRadius, ratio);
        small.setDevicePixelRatio(ratio);
        return small;
    }
    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    if (!size.isEmpty()) {
        // Along a straight edge the shadow is the same everywhere: the shadow of a small card, cut
        // through its middle, gives every size by stretching the one line or column there.
        const int cutX = source.width() / 2;
        const int cutY = source.height() / 2;
        const int right = source.width() - cutX - 1;
        const int bottom = source.height() - cutY - 1;
        // With corners of 24 at ratio 1 the tile is 218 pixels wide. A card 400 wide needs 496:
        // 109 on the left and 108 on the right are copied as they are, and the single middle
        // column is stretched over the remaining 279.
        const int middleWidth = std::max(0, pixels.width() - cutX - right);
        const int middleHeight = std::max(0, pixels.height() - cutY - bottom);
        const int columns[][2] = {{0, cutX}, {cutX, 1}, {cutX + 1, right}};
        const int targetColumns[][2] = {{0, cutX}, {cutX, middleWidth}, {cutX + middleWidth, right}};
        const int rows[][2] = {{0, cutY}, {cutY, 1}, {cutY + 1, bottom}};
        const int targetRows[][2] = {{0, cutY}, {cutY, middleHeight}, {cutY + middleHeight, bottom}};
        QPainter out(&shadow);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRect from(columns[column][0], rows[row][0], columns[column][1], rows[row][1]);
                const QRect to(targetColumns[column][0], targetRows[row][0], targetColumns[column][1],
                               targetRows[row][1]);
                if (!to.isEmpty()) {
                    out.drawImage(to, source, from);
                }
            }
        }
    }
    // Set after the painting, which counts in device pixels; set before it, the painter would
    // scale the coordinates.
    shadow.setDevicePixelRatio(ratio);
    return shadow;
}

QImage WelcomeCardShadow::tile(qreal cornerRadius, qreal ratio) {
    // The card's straight edges must outlast its corners and the blur's reach on both sides.
    qreal reach = 0;
    for (const ShadowLayer& layer : kLayers) {
        reach = std::max(reach, kBoxPasses * std::max(1.0, std::round(layer.blur / 2)));
    }
    // For corners of 24 the side is 2 * (24 + 36) + 2 = 122; the extra 2 leaves a flat stretch in
    // the middle for image to cut through.
    const qreal side = 2 * (cornerRadius + reach) + 2;
    return render(QSizeF(side, side), cornerRadius, ratio);
}

QImage WelcomeCardShadow::render(QSizeF size, qreal cornerRadius, qreal ratio) {
    const QSize pixels = ((size + QSizeF(2 * kMargin, 2 * kMargin)) * ratio).toSize();
    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter out(&shadow);
    for (const ShadowLayer& layer : kLayers) {
        QImage alpha(pixels, QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter shape(&alpha);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.scale(ratio, ratio);
            QPainterPath card;
            card.addRoundedRect(QRectF(QPointF(kMargin, kMargin + layer.offset), size), cornerRadius,
                                cornerRadius);
            shape.fillPath(card, Qt::black);
        }
        // The blur works on pixels, so it grows with the ratio: 24 at ratio 2 becomes 48 pixels, a
        // box radius of 24.
        blurAlpha(alpha, layer.blur * ratio);
        QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::black);
        {
            QPainter mask(&tinted);
            // DestinationIn keeps the black and multiplies it by the blurred alpha, which gives
            // the layer its shape.
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            mask.drawImage(QPoint(0, 0), alpha);
        }
        out.setOpacity(layer.opacity);
        out.drawImage(QPoint(0, 0), tinted);
    }
    return shadow;
}

bool WelcomeCardShadow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WelcomeCardShadow::follow() {
    QWidget* const card = card_.data();
    if (card == nullptr) {
        hide();
        return;
    }
    // The geometry is in the parent's coordinates and stackUnder works among siblings, so the
    // parent has to be right first. setParent also hides the widget, which setVisible below makes
    // up for.
    if (parentWidget() != card->parentWidget()) {
        setParent(card->parentWidget());
    }
    setGeometry(card->geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin));
    setVisible(card->isVisible());
    stackUnder(card);
}

void WelcomeCardShadow::paintEvent(QPaintEvent*) {
    const QWidget* const card = card_.data();
    if (card == nullptr) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize wanted = card->size() + QSize(2 * kMargin, 2 * kMargin);
    // Both are kept as alpha alone, which draws as black: the shadow is black throughout, and a quarter
    // of the size matters in an app that sits idle on its sign-in wall (over 1 MB for a usual card).
    if (tile_.isNull() || tileRatio_ != ratio) {
        tile_ = tile(cornerRadius_, ratio).convertToFormat(QImage::Format_Alpha8);
        tileRatio_ = ratio;
        // An image for the old ratio can still have the right size in points, so the size test
        // below would keep it.
        image_ = QImage();
    }
    if (image_.isNull() || image_.deviceIndependentSize().toSize() != wanted) {
        image_ = image(card->size(), tile_, cornerRadius_, ratio).convertToFormat(QImage::Format_Alpha8);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image_);
}

} // namespace corvel
