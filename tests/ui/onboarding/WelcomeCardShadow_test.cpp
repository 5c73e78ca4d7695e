/*
 * Checks the shadow around the welcome card, first as an image and then as the widget that shows
 * it. tile() makes a piece for a corner radius and pixel ratio, and image() builds from it the
 * shadow for a card size, larger than the card by kMargin on each side. The image test samples
 * alpha at chosen points. The widget tests put a card in a page's layout and check that the shadow
 * keeps to its geometry, stacking and visibility, and paints the same pixels as the image.
 */
#include "ui/onboarding/WelcomeCard.h"
#include "ui/onboarding/WelcomeCardShadow.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>

namespace corvel {
namespace {

// The card's shadow at the sizes a step gives the card and at both pixel ratios.
struct CardShadowCase {
    const char* name;
    QSize card;
    // Device pixels per logical pixel; it changes the pixel count of the image but not its logical
    // size.
    qreal ratio;
};

class WelcomeCardShadowImageTest : public ::testing::TestWithParam<CardShadowCase> {};

TEST_P(WelcomeCardShadowImageTest, FallsBelowTheCardAndFadesOutBeforeTheImageEnds) {
    const CardShadowCase& given = GetParam();
    const QImage tile = WelcomeCardShadow::tile(WelcomeCard::kCornerRadius, given.ratio);
    const QImage shadow = WelcomeCardShadow::image(given.card, tile, WelcomeCard::kCornerRadius, given.ratio);
    const int margin = WelcomeCardShadow::kMargin;
    EXPECT_EQ(shadow.deviceIndependentSize().toSize(), given.card + QSize(2 * margin, 2 * margin));
    // Takes logical coordinates from the image's top left corner and turns them into device
    // pixels, which pixel() expects: at ratio 2 the point (10, 20) reads pixel (20, 40).
    const auto alphaAt = [&](qreal x, qreal y) {
        return qAlpha(shadow.pixel(QPointF(x * given.ratio, y * given.ratio).toPoint()));
    };
    // Both sample points lie 8 logical pixels outside the card, one past the bottom edge and one
    // past the top, so a shadow without an offset would give them equal alpha.
    const qreal middle = margin + given.card.width() / 2.0;
    const qreal below = margin + given.card.height() + 8;
    const qreal above = margin - 8;
    EXPECT_GT(alphaAt(middle, below), alphaAt(middle, above)) << "dropped, so heavier below";
    EXPECT_GT(alphaAt(middle, below), 0);
    EXPECT_EQ(alphaAt(0, 0), 0);
    EXPECT_EQ(alphaAt(middle, 0), 0) << "it fades out within the margin";
    // Along an edge longer than its corners and the blur, it is the same everywhere.
    if (given.card.width() >= 200) {
        // On a card 400 wide this compares the points about 133 and 200 along the bottom edge.
        EXPECT_EQ(alphaAt(margin + given.card.width() / 3.0, below), alphaAt(middle, below));
    }
}

// The 60 by 40 card leaves hardly any straight edge between its corners; it must still drop and
// fade, but is too narrow for the even-edge check.
INSTANTIATE_TEST_SUITE_P(Cases, WelcomeCardShadowImageTest,
                         ::testing::Values(CardShadowCase{"shortCard", QSize(400, 300), 1},
                                           CardShadowCase{"tallCard", QSize(400, 900), 1},
                                           CardShadowCase{"shortCardRatioTwo", QSize(400, 300), 2},
                                           CardShadowCase{"smallerThanItsCorners", QSize(60, 40), 1}),
                         [](const auto& generated) { return std::string(generated.param.name); });

TEST(WelcomeCardShadowTest, FollowsTheCardBehindIt) {
    QWidget page;
    page.resize(800, 700);
    auto* const layout = new QVBoxLayout(&page);
    auto* const card = new WelcomeCard;
    layout->addWidget(card, 0, Qt::AlignCenter);
    // Built once addWidget() has made the page the card's parent, as the shadow is given nothing
    // but the card to find its place by.
    auto* const shadow = new WelcomeCardShadow(*card, WelcomeCard::kCornerRadius);
    page.show();
    const int margin = WelcomeCardShadow::kMargin;
    EXPECT_EQ(shadow->geometry(), card->geometry().adjusted(-margin, -margin, margin, margin));

    card->setContent(new QLabel(QStringLiteral("A taller step\n\n\n\n\n\n\n\n\n\nends here")));
    // Lays out now instead of at a later posted request, so the new geometry can be compared
    // without running the event loop.
    layout->activate();
    EXPECT_EQ(shadow->geometry(), card->geometry().adjusted(-margin, -margin, margin, margin));
    // The shadow's rectangle covers the card's as well, so childAt() would return the shadow here
    // if it were stacked on top.
    EXPECT_EQ(page.childAt(card->geometry().center()) == shadow, false) << "the card lies above";
    card->hide();
    EXPECT_FALSE(shadow->isVisible());
}

// The widget keeps its image as alpha alone; drawn, it must still be the black shadow the image is.
TEST(WelcomeCardShadowTest, PaintsTheShadowImageInBlack) {
    QWidget page;
    page.resize(800, 700);
    auto* const layout = new QVBoxLayout(&page);
    auto* const card = new WelcomeCard;
    layout->addWidget(card, 0, Qt::AlignCenter);
    auto* const shadow = new WelcomeCardShadow(*card, WelcomeCard::kCornerRadius);
    page.show();

    QImage painted(shadow->size(), QImage::Format_ARGB32_Premultiplied);
    // On white, alpha alone shows as grey, and a shadow in another colour than black would differ
    // from the expected picture.
    painted.fill(Qt::white);
    // The class's own render() hides the widget's.
    shadow->QWidget::render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);

    QImage expected(shadow->size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
        const QImage tile = WelcomeCardShadow::tile(WelcomeCard::kCornerRadius, 1);
        QPainter over(&expected);
        over.drawImage(QPoint(0, 0),
                       WelcomeCardShadow::image(card->size(), tile, WelcomeCard::kCornerRadius, 1));
    }
    // The height less the margin is the card's bottom edge, so this point lies 8 pixels below it.
    // Checking it for shadow first keeps two blank pictures from passing as equal.
    const QPoint below(shadow->width() / 2, shadow->height() - WelcomeCardShadow::kMargin + 8);
    ASSERT_LT(qRed(expected.pixel(below)), 255) << "the point looked at lies in the shadow";
    EXPECT_EQ(painted.pixel(below), expected.pixel(below));
    EXPECT_EQ(painted, expected);
}

} // namespace
} // namespace corvel
