#include "foundation/UserDefaults.h"
#include "support/ManualClock.h"
#include "ui/assistant/AssistantBoxOutline.h"
#include "ui/assistant/AssistantChatBubble.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/design/CorvelTheme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace corvel;

namespace {

QImage blankImage(QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The box as a rounded rect drawn whole at its size.
QImage wholeBox(QSize size, qreal ratio, const QColor& fill, const QColor& border, int radius) {
    QImage image = blankImage(size, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                            radius);
    return image;
}

// The largest difference of one channel between two images of the same size.
int largestDifference(const QImage& first, const QImage& second) {
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb a = first.pixel(x, y);
            const QRgb b = second.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    return largest;
}

} // namespace

// One outline paints box after box, as a bubble does when it is resized, its look changes with the
// theme, or it moves to a screen of another pixel ratio: each looks as the rounded rect drawn whole.
TEST(AssistantBoxOutlineTest, EachBoxLooksAsTheRoundedRectDrawnWhole) {
    struct Case {
        const char* name;
        QSize size;
        qreal ratio;
        QColor fill;
        QColor border;
    };
    const QColor lightFill = CorvelTheme::color(CorvelTheme::Role::messageSurface, false);
    const QColor lightBorder = CorvelTheme::color(CorvelTheme::Role::messageBorder, false);
    const QColor darkFill = CorvelTheme::color(CorvelTheme::Role::messageSurface, true);
    const QColor darkBorder = CorvelTheme::color(CorvelTheme::Role::messageBorder, true);
    const Case cases[] = {
        {"a long answer", {320, 480}, 1, lightFill, lightBorder},
        {"the same bubble resized", {200, 90}, 1, lightFill, lightBorder},
        {"a dark theme", {200, 90}, 1, darkFill, darkBorder},
        {"a screen of ratio 2", {200, 90}, 2, darkFill, darkBorder},
        {"back to ratio 1 and light", {260, 60}, 1, lightFill, lightBorder},
        {"a translucent fill", {120, 40}, 1, QColor(0, 120, 255, 40), lightBorder},
        {"no larger than its corners", {16, 12}, 1, lightFill, lightBorder},
        {"one pixel past its corners", {19, 19}, 2, lightFill, lightBorder},
    };
    constexpr int kRadius = 8;
    AssistantBoxOutline outline(kRadius);
    for (const Case& box : cases) {
        SCOPED_TRACE(box.name);
        QImage painted = blankImage(box.size, box.ratio);
        {
            QPainter painter(&painted);
            outline.paint(painter, QRect(QPoint(0, 0), box.size), box.fill, box.border);
        }
        const QImage whole = wholeBox(box.size, box.ratio, box.fill, box.border, kRadius);
        // Rounding of the blend differs by a step at most; a stale look or a stretched corner differs by far
        // more.
        EXPECT_LE(largestDifference(painted, whole), 2);
    }
}

// A bubble's box follows the palette and its size: the outline along its foot and the fill inside
// it are the theme's colours after the bubble was painted at another size in the other theme.
TEST(AssistantBoxOutlineTest, ABubbleRepaintsItsBoxAfterAResizeAndAThemeChange) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    ManualClock clock;
    const AssistantPanelServices services{&defaults, &clock, nullptr, nullptr, nullptr};
    AssistantChatBubble bubble(AssistantChatRole::user, "assistant_you_title",
                               QStringLiteral("Who owns the launch?"), AssistantSkillColor::Accent, services);
    QPalette light;
    light.setColor(QPalette::Window, QColor(245, 245, 245));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    struct Step {
        const char* name;
        QSize size;
        const QPalette* palette;
        bool dark;
    };
    const Step steps[] = {
        {"light", {300, 120}, &light, false},
        {"dark and taller", {300, 200}, &dark, true},
        {"dark and narrower", {220, 200}, &dark, true},
        {"light again", {260, 140}, &light, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        bubble.setPalette(*step.palette);
        bubble.resize(step.size);
        const QImage image = bubble.grab().toImage();
        const int middle =
            AssistantChatBubble::kFreeSide + (step.size.width() - AssistantChatBubble::kFreeSide) / 2;
        EXPECT_EQ(image.pixelColor(middle, step.size.height() - 1).rgb(),
                  CorvelTheme::color(CorvelTheme::Role::border, step.dark).rgb());
        EXPECT_EQ(image.pixelColor(AssistantChatBubble::kFreeSide + 3, step.size.height() - 4).rgb(),
                  CorvelTheme::color(CorvelTheme::Role::surface, step.dark).rgb());
    }
}
