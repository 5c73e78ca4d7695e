// Painting costs of the design system on the offscreen platform:
// - 50 product icons drawn from the render cache: target under 1 ms (the first, uncached render of
//   each is reported on its own);
// - switching the look of a shown 200-widget window (palette change and repaint of every widget):
//   target under 16 ms, one frame.
#include "BenchApplication.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelStatusPill.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void drawFiftyIcons(QPainter& painter) {
    const auto& names = corvel::allProductIconNames();
    for (int index = 0; index < 50; ++index) {
        const auto name = names[index % names.size()];
        corvel::CorvelProductIcon::paint(painter, QRectF((index % 10) * 24, (index / 10) * 24, 20, 20), name,
                                         QColor(0x17, 0x6B, 0x52));
    }
}

void BM_ProductIconsFirstRender(benchmark::State& state) {
    corvel::bench::application();
    QImage canvas(240, 120, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPixmapCache::clear();
        QPainter painter(&canvas);
        drawFiftyIcons(painter);
    }
}

void BM_ProductIconsFromCache(benchmark::State& state) {
    corvel::bench::application();
    QImage canvas(240, 120, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter warm(&canvas);
        drawFiftyIcons(warm);
    }
    for (auto _ : state) {
        QPainter painter(&canvas);
        drawFiftyIcons(painter);
    }
}

void BM_SchemeSwitch200Widgets(benchmark::State& state) {
    corvel::bench::application();
    const corvel::CorvelThemePalettes palettes;
    QApplication::setPalette(palettes.palette(false));
    QWidget window;
    corvel::corvelWindowSurface(&window, corvel::CorvelTheme::Role::canvas);
    auto* grid = new QGridLayout(&window);
    for (int index = 0; index < 200; ++index) {
        QWidget* widget = nullptr;
        switch (index % 5) {
        case 0:
            widget = new corvel::CorvelButton(QStringLiteral("Button"), corvel::CorvelButtonVariant::primary);
            break;
        case 1:
            widget =
                new corvel::CorvelButton(QStringLiteral("Button"), corvel::CorvelButtonVariant::secondary);
            break;
        case 2:
            widget =
                new corvel::CorvelIconButton(corvel::CorvelIconButton::symbolGlyph(QStringLiteral("xmark")));
            break;
        case 3: {
            auto* label = new QLabel(QStringLiteral("Label"));
            corvel::corvelText(label, corvel::CorvelTextRole::meta);
            widget = label;
            break;
        }
        default:
            widget = new corvel::CorvelStatusPill(QStringLiteral("Pill"), QStringLiteral("info.circle"),
                                                  corvel::CorvelTheme::Role::warning);
            break;
        }
        grid->addWidget(widget, index / 10, index % 10);
    }
    window.resize(1200, 900);
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        QApplication::setPalette(palettes.palette(dark));
        // Shown windows take the new palette through posted events: deliver them inside the frame.
        QCoreApplication::sendPostedEvents();
        window.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    // The last frame must show the look it switched to, or the loop measured nothing.
    const QColor canvas = frame.pixelColor(1, 1);
    if (canvas != corvel::CorvelTheme::color(corvel::CorvelTheme::Role::canvas, dark)) {
        state.SkipWithError("the window did not take the new look");
    }
    QApplication::setPalette(palettes.palette(false));
}

} // namespace

BENCHMARK(BM_ProductIconsFirstRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductIconsFromCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SchemeSwitch200Widgets)->Unit(benchmark::kMillisecond);
