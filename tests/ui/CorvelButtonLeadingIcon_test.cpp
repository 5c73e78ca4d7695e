/*
 * Checks how a leading icon changes the width and the painting of a compact CorvelButton. Each
 * case is compared with a button that has no icon, and the drawn icons also with one that reserves
 * the room but draws nothing. Comparing pixels with that blank button separates the icon from the
 * label: the differences must lie in the icon's area, and the label must not move.
 */
#include "ui/design/CorvelButton.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QtMath>

#include <functional>

namespace corvel::test {
namespace {

// The number of pixels of `image` inside `area` that differ from `other`.
int differingPixels(const QImage& image, const QImage& other, const QRect& area) {
    int count = 0;
    // bottom() and right() of a QRect are inclusive, hence the <=. The area must lie inside both
    // images, and an empty one counts as 0.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != other.pixel(x, y)) {
                ++count;
            }
        }
    }
    return count;
}

TEST(CorvelButtonLeadingIconTest, AnIconWidensTheButtonAndDrawsBeforeTheLabel) {
    // One way to set up the icon and the width it should add. 21 is the icon size of 14 plus 7
    // more, and 0 means the button must look exactly like the plain one.
    struct Case {
        const char* name;
        std::function<void(CorvelButton&)> apply;
        int extraWidth;
    };
    const QList<Case> cases{
        {"none", [](CorvelButton&) {}, 0},
        {"symbol",
         [](CorvelButton& button) { button.setLeadingSymbol(QStringLiteral("arrow.up.circle"), 14); }, 21},
        {"product icon",
         [](CorvelButton& button) { button.setLeadingProductIcon(CorvelProductIconName::record, 14); }, 21},
        {"cleared",
         [](CorvelButton& button) {
             // Setting an icon first makes this row show that clearing takes back the reserved
             // width as well as the drawing.
             button.setLeadingProductIcon(CorvelProductIconName::stop, 14);
             button.clearLeadingIcon();
         },
         0},
    };
    CorvelButton plain(QStringLiteral("Start recording"), CorvelButtonVariant::primary, true);
    // 220 is wider than the content needs, so its centring shows in the images.
    plain.resize(220, 28);
    const QImage plainImage = plain.grab().toImage();
    // Room kept for an icon that draws nothing: the label sits where it does beside a drawn icon.
    CorvelButton blank(QStringLiteral("Start recording"), CorvelButtonVariant::primary, true);
    blank.setLeadingSymbol(QStringLiteral("no.such.symbol"), 14);
    blank.resize(plain.size());
    const QImage blankImage = blank.grab().toImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorvelButton button(QStringLiteral("Start recording"), CorvelButtonVariant::primary, true);
        c.apply(button);
        EXPECT_EQ(button.hasLeadingIcon(), c.extraWidth > 0);
        EXPECT_EQ(button.sizeHint().width(), plain.sizeHint().width() + c.extraWidth);
        EXPECT_EQ(button.minimumSizeHint().width(), plain.minimumSizeHint().width() + c.extraWidth);
        // The size is made equal only after the hints have been compared, so that the images can
        // be matched pixel by pixel.
        button.resize(plain.size());
        const QImage image = button.grab().toImage();
        if (c.extraWidth == 0) {
            EXPECT_EQ(image, plainImage);
            continue;
        }
        // A different size would make the pixel loops read outside one of the images, so the test
        // stops here.
        ASSERT_EQ(image.size(), blankImage.size());
        // The content is centred as a whole, the icon first: only its square differs from the blank.
        const qreal ratio = image.devicePixelRatio();
        // With a size hint 140 wide this gives (220 - 140) / 2 + 12 = 52, so the area runs from 49
        // to 69 across and from 5 to 23 down. Rounding the left and top down and the right and
        // bottom up keeps partly covered device pixels inside: at a ratio of 1.5, 73.5 becomes 73
        // and 103.5 becomes 104.
        const int contentLeft = (plain.width() - button.sizeHint().width()) / 2 + 12;
        const QRect iconArea(QPoint(qFloor((contentLeft - 3) * ratio), qFloor(5 * ratio)),
                             QPoint(qCeil((contentLeft + 17) * ratio), qCeil(23 * ratio)));
        const QRect whole = image.rect();
        // The icon must really be drawn, not merely have room kept for it.
        EXPECT_GT(differingPixels(image, blankImage, iconArea), 0);
        // The strip from the left edge up to the icon area, over the full height.
        EXPECT_EQ(differingPixels(image, blankImage,
                                  QRect(whole.topLeft(), QPoint(iconArea.left() - 1, whole.bottom()))),
                  0);
        // The strip to the right of the icon area holds the label, so a shift of the text by even
        // one pixel would show up here.
        EXPECT_EQ(
            differingPixels(image, blankImage, QRect(QPoint(iconArea.right() + 1, 0), whole.bottomRight())),
            0);
    }
}

} // namespace
} // namespace corvel::test
