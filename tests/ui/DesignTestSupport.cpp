/*
 * Renders widgets on a window of known palette and reads the result back as numbers. A test builds
 * a Host, places a widget in it and reads a pixel; `blended` gives the colour to expect where a
 * translucent colour lies over an opaque one, and `near` compares the two.
 */
#include "DesignTestSupport.h"

#include "ui/design/CorvelThemePalettes.h"

#include <cmath>
#include <cstdlib>

namespace corvel::test {

Host::Host(bool dark) {
    setPalette(CorvelThemePalettes().palette(dark));
    setAutoFillBackground(true);
    resize(600, 300);
}

QColor Host::pixel(const QWidget* widget, QPoint point) {
    const QImage image = grab().toImage();
    const QPoint inHost = widget->mapTo(this, point);
    // The grab is in device pixels, the point in logical ones: at a ratio of 2, host point (14,
    // 130) is read at (28, 260).
    return image.pixelColor(inHost * image.devicePixelRatio());
}

QColor blended(const QColor& over, const QColor& under) {
    const double alpha = over.alphaF();
    const auto mix = [alpha](int top, int bottom) {
        // At alpha 0.25, 200 over 100 gives 125.
        return static_cast<int>(std::lround(top * alpha + bottom * (1 - alpha)));
    };
    return {mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue())};
}

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance) {
    const bool close = std::abs(actual.red() - expected.red()) <= tolerance &&
                       std::abs(actual.green() - expected.green()) <= tolerance &&
                       std::abs(actual.blue() - expected.blue()) <= tolerance;
    if (close) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "colour " << actual.name().toStdString() << " is not within "
                                         << tolerance << " of " << expected.name().toStdString();
}

int inkedPixels(const QImage& image) {
    int count = 0;
    // An image without an alpha channel becomes fully opaque here, so all its pixels count.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) > 0) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace corvel::test
