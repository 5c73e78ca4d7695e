#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace corvel {

// The welcome card's soft shadow, two layers as the card's look asks (black at 0.08 blurred 24 and
// dropped 12, black at 0.04 blurred 2 and dropped 1), drawn behind the card by a sibling from an image
// made once per card size and pixel ratio and kept as alpha alone. A graphics effect on the card would
// render the card offscreen and blur it again at each repaint of anything inside it, every frame of a
// step's fade. It follows the card's geometry and visibility and takes no input. Main thread.
class WelcomeCardShadow : public QWidget {
    Q_OBJECT

public:
    // How far the shadow reaches past the card on every side.
    static constexpr int kMargin = 48;

    // Placed in the card's parent, under the card. `card` is not owned.
    explicit WelcomeCardShadow(QWidget& card, qreal cornerRadius);

    // The shadow of the smallest card whose edges have a stretch the corners and the blur leave
    // alone, with corners of `cornerRadius`, at `ratio` device pixels per point (made once per
    // shadow and ratio: the blur is the costly part).
    static QImage tile(qreal cornerRadius, qreal ratio);
    // The shadow of a card of `size`: `kMargin` larger on every side, `tile` stretched along the
    // edges (a card smaller than the tile's is made on its own).
    static QImage image(QSize size, const QImage& tile, qreal cornerRadius, qreal ratio);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The shadow of a card of `size`, blurred, in device pixels.
    static QImage render(QSizeF size, qreal cornerRadius, qreal ratio);
    void follow();

    QPointer<QWidget> card_;
    qreal cornerRadius_;
    QImage tile_;
    qreal tileRatio_ = 0;
    QImage image_;
};

} // namespace corvel
